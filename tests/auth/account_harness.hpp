#pragma once
// An application as the account commands meet it: the real setup hook over a
// recording headless shell and a real runtime, the real vault (keyring or an
// in-memory store a test puts in place), the data directory of this test
// process, and the account service at a stub's address. Commands go through
// the dispatcher as the page sends them.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "auth/account_state.hpp"
#include "support/headless_shell.hpp"
#include "app/paths.hpp"
#include "shell_logic/setup.hpp"
#include "auth/account_context.hpp"
#include "auth/app_secrets.hpp"
#include "auth/cleanup_markers.hpp"
#include "commands/dispatch.hpp"
#include "scripted_account_stub.hpp"
#include "secrets/transaction.hpp"
#include "support/keyring_fixture.hpp"

namespace corvane::test {

// Nothing listens there: every request fails to connect.
inline constexpr const char* kDeadBase = "http://127.0.0.1:1";

struct CoreStopMissed final : CoreControl {
  boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppHandle, std::chrono::seconds) override {
    co_return std::unexpected(std::string("core did not stop within 20000 ms (state: ready)"));
  }
  void reset_core_supervisor(const AppHandle&) override {}
  void set_core_stopped(const AppHandle&) override {}
  void cancel_core_requests(const AppHandle& app) override { core_control(app)->cancel_core_requests(app); }
  void cancel_broker_logins() override {}
};

class AccountApp {
 public:
  explicit AccountApp(std::string base, std::chrono::milliseconds limit = std::chrono::seconds(3),
                      std::shared_ptr<CoreControl> core = nullptr)
      : shell_(std::make_shared<HeadlessShell>()),
        app_(std::make_shared<App>(shell_, std::make_shared<AsyncRuntime>(4, 8))) {
    auto ready = setup_app(app_);
    if (!ready) throw std::runtime_error(ready.error());
    auto services = std::make_shared<auth::AccountServices>();
    services->api = std::make_shared<auth::AccountApi>(std::move(base), auth::AccountHttpConfig{limit, 1024 * 1024});
    if (core) services->core = std::move(core);
    app_->state().manage(services);
  }
  ~AccountApp() { app_->runtime().stop_and_join(); }

  const AppHandle& app() const { return app_; }
  HostState& host() const { return auth::host_state(app_); }

  commands::CommandOutcome call(const std::string& name, std::string_view args = "{}") const {
    auto promise = std::make_shared<std::promise<commands::CommandOutcome>>();
    auto future = promise->get_future();
    auto parsed = commands::parse_command_args(args);
    commands::CommandCall call{name, "main", parsed ? std::move(*parsed) : commands::ParsedArgs{},
                               commands::CommandResponder(name, [promise](commands::CommandOutcome outcome) {
                                 promise->set_value(std::move(outcome));
                               })};
    if (!commands::dispatch_command(app_, std::move(call))) return std::unexpected(corvane::PageJson("not a command"));
    if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      return std::unexpected(corvane::PageJson("no answer"));
    }
    return future.get();
  }

  template <class T>
  T run(boost::asio::awaitable<T> task) const {
    return block_on(app_->runtime(), std::move(task));
  }

  // The events emitted so far, optionally of one name, in order.
  std::vector<ShellCall> events(std::string_view name = {}) const {
    std::vector<ShellCall> found;
    for (auto& call : shell_->calls()) {
      if (call.kind == ShellCall::Kind::EmitEvent && (name.empty() || call.name == name)) found.push_back(call);
    }
    return found;
  }
  std::vector<std::string> event_names() const {
    std::vector<std::string> names;
    for (auto& call : events()) names.push_back(call.name);
    return names;
  }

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
inline std::string answer(const nlohmann::json& value) { return "answer " + value.dump(); }
inline std::string error(std::string_view text) { return "error " + nlohmann::json(text).dump(); }

inline nlohmann::json state_json(std::string_view session, bool pending, std::optional<std::string> notice) {
  return {{"session", session}, {"signout_pending", pending}, {"notice", notice ? nlohmann::json(*notice) : nullptr}};
}

inline void seed_session(const std::string& token, const std::string& email = "user@example.test",
                         const std::string& provider = "google", const std::string& since = "1700000000") {
  auto saved = secrets::vault_save_session(token, email, provider, since);
  if (!saved) throw std::runtime_error(saved.error());
}

inline std::optional<std::string> app_entry(std::string_view name) {
  auto value = auth::read_app_secret(name);
  if (!value) throw std::runtime_error(value.error());
  return *value;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::filesystem::path logs_dir() { return data_dir() / "logs"; }

inline std::size_t audit_count(std::string_view event) {
  std::istringstream lines(read_file(logs_dir() / "audit.log"));
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const auto rest = std::string_view(line).substr(space + 1);
    if (rest == event || rest.starts_with(std::string(event) + " ")) ++count;
  }
  return count;
}

inline bool marker_exists(const std::filesystem::path& marker) {
  std::error_code ignored;
  return std::filesystem::symlink_status(marker, ignored).type() != std::filesystem::file_type::not_found;
}

// Polls for a condition that a detached task brings about.
template <class F>
[[nodiscard]] bool eventually(F condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// A clean keyring, no markers and an empty audit log for every test: the data
// directory belongs to the process, which may run many tests in turn.
class AccountTest : public testing::Test {
 protected:
  void SetUp() override {
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    std::error_code ignored;
    for (const auto& marker : {auth::account_cleanup_marker_path(), auth::token_required_marker_path()}) {
      std::filesystem::remove_all(marker, ignored);
    }
    std::filesystem::remove(logs_dir() / "audit.log", ignored);
  }
  ScriptedAccountStub stub;
};

}  // namespace corvane::test
