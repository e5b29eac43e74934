/*
 * Wraps a real App over a recording HeadlessShell so tests can send page commands and inspect the
 * shell calls they caused. call turns JSON args into a CommandCall, dispatches it, and waits up to
 * 60 seconds on a promise the responder fulfils. ReportTest resets the private keyring, the secret
 * service connection and the core log before each test, so every host starts from the same state.
 */
#pragma once
// The application as the Support pane meets it: the real set-up over a recording
// headless shell, the keyring of this test process, commands sent through the
// dispatcher as the page sends them.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>

#include "app/app.hpp"
#include "app/paths.hpp"
#include "commands/dispatch.hpp"
#include "core/core_state.hpp"
#include "shell_logic/setup.hpp"
#include "support/headless_shell.hpp"
#include "support/keyring_fixture.hpp"

namespace corvane::test {

class ReportHost {
 public:
  // setup_app runs the application's normal set-up, and a failure throws, so a host is never
  // half-built.
  ReportHost() : shell_(std::make_shared<HeadlessShell>()), app_(std::make_shared<App>(shell_, std::make_shared<AsyncRuntime>(4, 8))) {
    auto ready = setup_app(app_);
    if (!ready) throw std::runtime_error(ready.error());
  }
  // The runtime's threads are stopped and joined before the app and shell are released, so no task
  // runs against a destroyed host.
  ~ReportHost() { app_->runtime().stop_and_join(); }

  const AppHandle& app() const { return app_; }
  HeadlessShell& shell() const { return *shell_; }
  core::CoreRecord& core() const { return *core::core_state(app_).core; }

  commands::CommandOutcome call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) const {
    auto promise = std::make_shared<std::promise<commands::CommandOutcome>>();
    auto future = promise->get_future();
    // Args that fail to parse are sent as empty args instead of failing here.
    auto parsed = commands::parse_command_args(args.dump());
    commands::CommandCall call{name, "main", parsed ? std::move(*parsed) : commands::ParsedArgs{},
                               commands::CommandResponder(name, [promise](commands::CommandOutcome outcome) {
                                 promise->set_value(std::move(outcome));
                               })};
    // An unknown command name never reaches a responder, so the promise is fulfilled here with an
    // error.
    if (!commands::dispatch_command(app_, std::move(call))) promise->set_value(std::unexpected(corvane::PageJson("not a command")));
    // A command that never answers returns an error instead of blocking the test.
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      return std::unexpected(corvane::PageJson("no answer"));
    }
    return future.get();
  }

  // A preview's answer, failing the test when there is none.
  nlohmann::json preview() const {
    auto answer = call("diagnostics_preview");
    EXPECT_TRUE(answer.has_value()) << answer.error().dump();
    // On failure the test is already marked failed, and an empty object is returned so the caller
    // still gets JSON.
    return answer ? nlohmann::json(*answer) : nlohmann::json::object();
  }

  std::vector<ShellCall> dialogs() const {
    std::vector<ShellCall> found;
    // Keeps only the save-dialog calls from the shell's record, in the order they were made.
    for (auto& call : shell_->calls()) {
      if (call.kind == ShellCall::Kind::SaveFileDialog) found.push_back(call);
    }
    return found;
  }

 private:
  std::shared_ptr<HeadlessShell> shell_;
  AppHandle app_;
};

// "answer <json>" or "error <json>", for readable comparisons.
inline std::string shown(const commands::CommandOutcome& outcome) {
  return outcome ? "answer " + outcome->dump() : "error " + outcome.error().dump();
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ReportTest : public testing::Test {
 protected:
  void SetUp() override {
    // Resets the shared keyring and drops the secret service connection so no state carries over
    // between tests; removing the core log means each test's log tail starts empty.
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    std::filesystem::remove_all(data_dir() / "logs" / "corvane.log");
  }
};

}  // namespace corvane::test
