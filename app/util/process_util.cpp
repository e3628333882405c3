#include "app/util/process_util.h"

#include "platform/files.h"
#include "platform/process.h"

void RunProcess(const std::string& executable, const std::vector<std::string>& arguments,
                const std::string& workingFolder) {
  if (executable.empty()) return;
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 1);
  // A relative program is found from the caller's folder, not from the
  // child's working folder (nor in PATH).
  argv.push_back(executable[0] == '/' ? executable
                                      : platform::CurrentDirectory() + "/" + executable);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::SpawnDetached(argv, workingFolder);
}
