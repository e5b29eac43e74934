#pragma once
// Child processes for the real-shell tests: started with an environment of the
// test's choosing, output captured to a file, waited for with a bound.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

using Environment = std::map<std::string, std::string>;

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const Environment& env, const std::filesystem::path& output);
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number) const;
  // The exit code, or -signal when killed by a signal; nullopt on timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The current environment with the given variables set (an empty value unsets).
Environment environment_with(const Environment& changes);

std::string read_text(const std::filesystem::path& path);

}  // namespace corvane::test
