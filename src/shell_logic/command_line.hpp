#pragma once
// The command line's own answers: usage, version and unknown options.
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// args are the command line with the program path first. "--help" (or "-h")
// prints the usage on standard output and answers 0; "--version" prints the
// version and answers 0; any other argument that begins with "-" prints one line
// on standard error and answers 2. Nothing when the program should start: no
// argument, deep links and other words, "--acceptance=PHASE" (judged by the
// acceptance configuration), and the purge switch in any other place or spelling,
// which has always started the program.
std::optional<int> answer_command_line(const std::vector<std::string>& args);

// The usage text "--help" prints.
std::string usage_text();

}  // namespace corvane
