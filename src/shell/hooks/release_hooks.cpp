#include <cstdlib>
#include <string>

#include "shell/hooks.hpp"
#include "webui/chromium_switches.hpp"

namespace corvane::shell {

// Every remote-debugging switch goes, and so does the fake media switch, which
// would grant the microphone to any page without asking the permission handler.
void prepare_environment() {
  ::unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
  if (const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
    const auto kept = navigation::without_switches(flags, {"--remote-debugging", navigation::kFakeMediaUiSwitch});
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.c_str(), 1);
  }
}

bool inject_context_failure() { return false; }

void on_console_message(int, const QString&, int, const QString&) {}

void start_test_control(const AppHandle&) {}

}  // namespace corvane::shell
