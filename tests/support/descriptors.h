// The descriptors this process holds, as /proc/self/fd shows them: what a
// process it started would inherit.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace test_support {

struct OpenDescriptor {
  int fd;
  std::string target;  // the link: a path, "socket:[inode]", "pipe:[inode]"
  bool closeOnExec;
};

std::vector<OpenDescriptor> OpenDescriptors();
// The descriptors open on path or on anything below it.
std::vector<OpenDescriptor> DescriptorsUnder(const std::string& path);

// "socket:[inode]" of every IPv4 TCP socket bound to the local port: a
// server's own (listening and accepted) sockets, which a test that hosts
// the server tells from its client's.
std::set<std::string> TcpSocketsOnLocalPort(int port);

}  // namespace test_support
