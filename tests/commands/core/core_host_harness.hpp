#pragma once
// An application as the core commands meet it: the real setup hook over a
// recording headless shell, the real runtime, the keyring of this test process,
// and a supervisor that starts the built stand-in core with short timings.
// Commands go through the dispatcher as the page sends them.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "auth/account_state.hpp"
#include "core/core_state.hpp"
#include "updates/update_state.hpp"
#include "support/headless_shell.hpp"
#include "support/json_lines.hpp"
#include "app/paths.hpp"
#include "shell_logic/setup.hpp"
#include "auth/session_state.hpp"
#include "commands/dispatch.hpp"
#include "core/core_readiness.hpp"
#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "secrets/transaction.hpp"
#include "support/keyring_fixture.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {

inline core::CoreTiming quick_timing() {
  core::CoreTiming timing;
  timing.handshake_secs = 60;  // a good core on a loaded machine never misses it
  timing.launch_retry_secs = 1;
  timing.short_run_secs = 1;
  timing.stop_grace_secs = 1;
  timing.poll_ms = 20;
  return timing;
}

template <class F>
[[nodiscard]] bool eventually(F condition, std::chrono::seconds patience = std::chrono::seconds(60)) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline std::filesystem::path standin_dir() { return data_dir() / "standin"; }

inline std::vector<nlohmann::json> standin_records(const std::string& file) {
  return read_json_lines(standin_dir() / file);
}

class CoreHostApp {
 public:
  // `prepare` registers a test's own records before the set-up registers the rest.
  explicit CoreHostApp(nlohmann::json scenario = {{"default", {{"record", true}}}},
                       const std::function<void(StateStore&)>& prepare = {})
      : shell_(std::make_shared<HeadlessShell>()),
        app_(std::make_shared<App>(shell_, std::make_shared<AsyncRuntime>(4, 8))) {
    std::filesystem::remove_all(standin_dir());
    std::filesystem::create_directories(standin_dir());
    std::ofstream(standin_dir() / "scenario.json") << scenario.dump();
    if (prepare) prepare(app_->state());
    auto ready = setup_app(app_);
    if (!ready) throw std::runtime_error(ready.error());
    app_->state().manage(std::make_shared<core::SupervisorPlacement>(
        core::SupervisorPlacement{bin_dir() / "runtime", data_dir(), bin_dir() / "corvane-core-guard"}));
    state().core_timing.with([](core::CoreTiming& timing) noexcept { timing = quick_timing(); });
  }
  ~CoreHostApp() {
    if (state().core->supervisor_running.load()) {
      block_on(app_->runtime(), core::stop_core(state(), std::chrono::seconds(12)));
    }
    app_->runtime().stop_and_join();
  }

  const AppHandle& app() const { return app_; }
  core::CoreState& state() const { return core::core_state(app_); }
  HostState& host() const { return auth::host_state(app_); }

  // The page's call: its answer arrives on the returned future.
  std::future<commands::CommandOutcome> send(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) const {
    auto promise = std::make_shared<std::promise<commands::CommandOutcome>>();
    auto future = promise->get_future();
    auto parsed = commands::parse_command_args(args.dump());
    commands::CommandCall call{name, "main", parsed ? std::move(*parsed) : commands::ParsedArgs{},
                               commands::CommandResponder(name, [promise](commands::CommandOutcome outcome) {
                                 promise->set_value(std::move(outcome));
                               })};
    if (!commands::dispatch_command(app_, std::move(call))) {
      promise->set_value(std::unexpected(corvane::PageJson("not a command")));
    }
    return future;
  }

  commands::CommandOutcome call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) const {
    auto future = send(name, args);
    if (future.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
      return std::unexpected(corvane::PageJson("no answer"));
    }
    return future.get();
  }

  std::vector<ShellCall> events(std::string_view prefix = {}) const {
    std::vector<ShellCall> found;
    for (auto& call : shell_->calls()) {
      if (call.kind == ShellCall::Kind::EmitEvent && call.name.starts_with(prefix)) found.push_back(call);
    }
    return found;
  }
  std::size_t count(std::string_view name) const {
    std::size_t n = 0;
    for (auto& call : events()) n += call.name == name;
    return n;
  }

  std::optional<core::CoreConnection> connection() const { return core::current_core_connection(*state().core); }

 private:
  std::shared_ptr<HeadlessShell> shell_;
  AppHandle app_;
};

// "answer <json>" or "error <json>", for readable comparisons.
inline std::string shown(const commands::CommandOutcome& outcome) {
  // Members in ascending order, as the expectations are written; the order the
  // page receives them in is checked where it is the point.
  return outcome ? "answer " + nlohmann::json(*outcome).dump() : "error " + nlohmann::json(outcome.error()).dump();
}

inline void store(const std::string& key, const std::string& value) {
  auto stored = secrets::vault_set_transactional(key, value);
  if (!stored) throw std::runtime_error(stored.error());
}

// A signed-in account whose session was verified in this run.
inline void sign_in(HostState& host) {
  auto saved = secrets::vault_save_session("tok-1", "user@example.test", "google", "1700000000");
  if (!saved) throw std::runtime_error(saved.error());
  auth::set_session_notice(host, auth::VerifyStatus::Verified, std::nullopt);
}

class CoreHostTest : public testing::Test {
 protected:
  void SetUp() override {
    PrivateKeyring::current().reset();
    secret_service_disconnect();
  }
};

}  // namespace corvane::test
