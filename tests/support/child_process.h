// A program started by a test, its stdout and stderr read through one pipe.
// A child still running when the object goes away is killed and reaped.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

class ChildProcess {
 public:
  // environment: "NAME=value" entries set on top of this process's own.
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Reads output until a line contains text, at or after the output's byte
  // from; false when the output ended (or nothing came for a minute) first.
  bool WaitForOutput(const std::string& text, size_t from = 0);
  // Everything read so far.
  const std::string& output() const { return output_; }
  // Waits for the end and the rest of the output; the exit code, or 128 +
  // the signal number.
  int Wait();
  // True once the child has ended (without waiting; Wait then answers at
  // once).
  bool Exited();
  void Kill(int signal);

 private:
  bool ReadMore();

  pid_t pid_ = -1;
  int outputFd_ = -1;
  std::string output_;
  bool exited_ = false;
  int exitCode_ = -1;
};

}  // namespace test_support
