// Test hooks of `corvane-test`: a DevTools port when QTWEBENGINE_REMOTE_DEBUGGING
// asks for one (Qt's own switch, left in place), page console echoed to stderr,
// and two fault switches read from the environment:
//   CORVANE_TEST_CONTEXT_FAILURE=1        the built-in context fails while built
//   CORVANE_TEST_STOP_CORE_FAILURE=<text> every core stop fails with that text
// and CORVANE_TEST_CONTROL=<fifo>, whose lines drive the running program:
//   emit <name> <label or *> <payload JSON>   an event through the shell
//   menu <item id>                            an application-menu event
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/core_state.hpp"
#include "shell_logic/app_menu.hpp"
#include "shell/hooks.hpp"
#include "webui/chromium_switches.hpp"

namespace corvane::shell {

// The fake media switch would grant the microphone without the page's
// permission handler, so the tests could not see what the program decides.
void prepare_environment() {
  if (const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
    const auto kept = navigation::without_switches(flags, {navigation::kFakeMediaUiSwitch});
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", kept.c_str(), 1);
  }
}

bool inject_context_failure() {
  const char* value = std::getenv("CORVANE_TEST_CONTEXT_FAILURE");
  return value && std::string(value) == "1";
}

void on_console_message(int level, const QString& message, int line, const QString& source) {
  std::fprintf(stderr, "console[%d] %s:%d: %s\n", level, source.toUtf8().constData(), line,
               message.toUtf8().constData());
}

void start_test_control(const AppHandle& app) {
  const char* path = std::getenv("CORVANE_TEST_CONTROL");
  if (!path) return;
  std::weak_ptr<App> weak_app = app;
  std::thread([weak_app, fifo = std::string(path)] {
    std::ifstream control(fifo);
    std::string line;
    while (std::getline(control, line)) {
      auto app = weak_app.lock();
      if (!app) return;
      std::istringstream words(line);
      std::string verb;
      words >> verb;
      if (verb == "emit") {
        std::string name, label, payload;
        words >> name >> label;
        std::getline(words >> std::ws, payload);
        const auto json = PageJson::parse(payload, nullptr, false);
        app->shell().emit_event(name, json, label == "*" ? std::nullopt : std::optional<std::string>(label));
      } else if (verb == "menu") {
        std::string id;
        words >> id;
        menu::on_menu_event(app, id);
      }
    }
  }).detach();
}

}  // namespace corvane::shell

using StopResult = boost::asio::awaitable<std::expected<void, std::string>>;

StopResult real_stop_core(corvane::core::CoreState& state, std::chrono::seconds deadline) asm(
    "__real__ZN7corvane4core9stop_coreB5cxx11ERNS0_9CoreStateENSt6chrono8durationIlSt5ratioILl1ELl1EEEE");

StopResult wrapped_stop_core(corvane::core::CoreState& state, std::chrono::seconds deadline) asm(
    "__wrap__ZN7corvane4core9stop_coreB5cxx11ERNS0_9CoreStateENSt6chrono8durationIlSt5ratioILl1ELl1EEEE");

namespace {

StopResult stop_or_fail(corvane::core::CoreState& state, std::chrono::seconds deadline) {
  if (const char* fault = std::getenv("CORVANE_TEST_STOP_CORE_FAILURE")) {
    co_return std::unexpected(std::string(fault));
  }
  co_return co_await real_stop_core(state, deadline);
}

}  // namespace

// Not a coroutine itself: an assembler name on a coroutine breaks its frame symbols.
StopResult wrapped_stop_core(corvane::core::CoreState& state, std::chrono::seconds deadline) {
  return stop_or_fail(state, deadline);
}
