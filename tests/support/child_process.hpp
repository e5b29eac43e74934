#pragma once
// Runs a program as a child process with an explicit environment, its standard
// output and error captured in files, for black-box tests of the executables.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct ChildExit {
  std::optional<int> exit_code;  // set when the child exited
  std::optional<int> signal;     // set when a signal ended it
};

class ChildProcess {
 public:
  // Starts program with args (argv[0] is the program path) and exactly the given
  // environment. Output goes to files in capture_dir.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& environment, const std::filesystem::path& capture_dir);
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void send_signal(int signal_number) const;
  // Waits for the end of the child; a child that outlives the limit is killed
  // and answers nullopt, so a hung program fails its test instead of stalling it.
  [[nodiscard]] std::optional<ChildExit> wait(std::chrono::seconds limit = std::chrono::seconds(60));

  std::string stdout_text() const;
  std::string stderr_text() const;

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  std::filesystem::path stdout_path_;
  std::filesystem::path stderr_path_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// Polls until the predicate holds or the limit passes; answers the predicate's last value.
template <class Predicate>
[[nodiscard]] bool eventually(Predicate predicate, std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace corvane::test

#include <thread>

template <class Predicate>
bool corvane::test::eventually(Predicate predicate, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= deadline) return predicate();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
