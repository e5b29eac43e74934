#pragma once
// The start-up steps that run before any thread, directory or log exists.
#include <optional>
#include <string>
#include <vector>

namespace corvane {

inline constexpr std::string_view kPurgeSwitch = "--purge-user-data";

// args are the command line with the program path first. Answers the exit code
// when the process must end now: the purge switch (only the first argument, byte
// for byte; 0 or 1, nothing printed) or a refused acceptance configuration (2,
// after one line on standard error). Other arguments start the program.
std::optional<int> run_early_steps(const std::vector<std::string>& args);

}  // namespace corvane
