/*
 * Replaces the process with the self-test script beside the program, passing "--program" and the
 * program's path. execv returns only on failure, and errno then still holds the reason written to
 * standard error.
 */
#include "shell_logic/self_test_switch.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace corvane {

int exec_self_test(const std::filesystem::path& program) {
  const auto script = program.parent_path() / kSelfTestProgram;
  const std::string script_text = script.string();
  const std::string program_text = program.string();
  char* argv[] = {const_cast<char*>(script_text.c_str()), const_cast<char*>("--program"),
                  const_cast<char*>(program_text.c_str()), nullptr};
  ::execv(script_text.c_str(), argv);
  const std::string line = "corvane: cannot start its self-test " + script_text + ": " + std::strerror(errno) + "\n";
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
  return 1;
}

}  // namespace corvane
