/*
 * Lists this process's descriptors from /proc/self/fd with their link targets and close-on-exec
 * flags, and narrows them to a folder. It also maps a local TCP port to socket inodes from
 * /proc/net/tcp, in the same "socket:[inode]" form that fd links show, so the two results can be
 * compared directly.
 */
#include "tests/support/descriptors.h"

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

std::vector<OpenDescriptor> OpenDescriptors() {
  std::vector<OpenDescriptor> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    const int fd = std::stoi(entry.path().filename().string());
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0) continue;  // the listing's own descriptor, closed by now
    const fs::path target = fs::read_symlink(entry.path(), error);
    if (error) continue;
    found.push_back({fd, target.string(), (flags & FD_CLOEXEC) != 0});
  }
  return found;
}

std::vector<OpenDescriptor> DescriptorsUnder(const std::string& path) {
  std::error_code error;
  // Resolving symlinks lets the path match the resolved targets /proc shows. The "/" added below
  // keeps "/tmp/a" from matching "/tmp/ab".
  const std::string root = fs::weakly_canonical(path, error).string();
  std::vector<OpenDescriptor> under;
  for (OpenDescriptor& d : OpenDescriptors()) {
    if (d.target == root || d.target.rfind(root + "/", 0) == 0) under.push_back(std::move(d));
  }
  return under;
}

std::set<std::string> TcpSocketsOnLocalPort(int port) {
  std::set<std::string> sockets;
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    // "sl local rem st tx:rx tr:when retrnsmt uid timeout inode ..."
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    const size_t colon = local.find(':');
    if (colon == std::string::npos) continue;
    // The local address is hex, port after the colon: "0100007F:1F90" gives port 8080.
    if (std::stoi(local.substr(colon + 1), nullptr, 16) == port) sockets.insert("socket:[" + inode + "]");
  }
  return sockets;
}

}  // namespace test_support
