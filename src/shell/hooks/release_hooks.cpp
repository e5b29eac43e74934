#include <cstdlib>
#include <string>

#include "shell/hooks.hpp"

namespace corvane::shell {
namespace {

// Drops "--remote-debugging-port..." (and any other remote-debugging switch) from a flag list.
std::string without_remote_debugging(const std::string& flags) {
  std::string kept;
  std::size_t at = 0;
  while (at < flags.size()) {
    const auto end = flags.find(' ', at);
    const auto flag = flags.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!flag.empty() && !flag.starts_with("--remote-debugging")) {
      if (!kept.empty()) kept += ' ';
      kept += flag;
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return kept;
}

}  // namespace

void prepare_environment() {
  ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  if (const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", without_remote_debugging(flags).c_str(), 1);
  }
}

bool inject_context_failure() { return false; }

void on_console_message(int, const QString&, int, const QString&) {}

void start_test_control(const AppHandle&) {}

}  // namespace corvane::shell
