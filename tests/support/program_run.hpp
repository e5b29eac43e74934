#pragma once
// Runs a helper program to its end and collects what it printed, for tests
// that check a real process: its exit code or the signal that ended it.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

struct ProgramResult {
  std::optional<int> exit_code;    // set when the program exited
  std::optional<int> term_signal;  // set when a signal ended it
  std::string out;
  std::string err;
};

struct ProgramOptions {
  // Variables to set (a value) or remove (nullopt); the rest is inherited.
  std::map<std::string, std::optional<std::string>> env;
  bool clear_env = false;  // start from an empty environment before `env`
  // Descriptors (made close-on-exec by their owner) the program inherits as they are.
  std::vector<int> inherit_fds;
  // The working directory to start in; empty: the test's own.
  std::string working_dir;
};

// A program started and not yet collected.
class RunningProgram {
 public:
  RunningProgram(RunningProgram&& other) noexcept;
  RunningProgram& operator=(RunningProgram&&) = delete;
  RunningProgram(const RunningProgram&) = delete;
  ~RunningProgram();  // kills and collects a program never finished

  // Whether it has not ended yet (it stays collectable).
  bool running() const;
  // Reads its output to the end and collects it.
  ProgramResult finish();
  // Sends a signal to it (still collectable afterwards).
  void signal(int number) const;

 private:
  friend RunningProgram start_program(const std::vector<std::string>&, const ProgramOptions&);
  RunningProgram(int pid, int out_fd, int err_fd) : pid_(pid), out_fd_(out_fd), err_fd_(err_fd) {}
  int pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
};

RunningProgram start_program(const std::vector<std::string>& args, const ProgramOptions& options = {});
ProgramResult run_program(const std::vector<std::string>& args, const ProgramOptions& options = {});

}  // namespace corvane::test
