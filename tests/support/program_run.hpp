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
};

ProgramResult run_program(const std::vector<std::string>& args, const ProgramOptions& options = {});

}  // namespace corvane::test
