/*
 * Builds the harness for the broker cleanup tests. CleanupApp creates a real App over a
 * HeadlessShell with its own runtime and runs setup_app, throwing if setup fails. It sends
 * commands through dispatch_command and waits up to 90 s for each responder's answer, and it runs
 * run_broker_cleanup to completion. BrokerCleanupTest resets the private keyring, the
 * secret-service connection, the Zerodha marker and the audit log. It also registers Zerodha and
 * Upstox apps with the stub and installs acceptance origins that point Kite and Upstox at the
 * stub. Static helpers write and read keyring entries under the two service names directly.
 */
#pragma once
// An application as the broker commands meet it: the real setup hook over a
// headless shell, the keyring of this test process, the brokers' stand-in as
// Kite, and optionally a real stand-in core posing as the ready core. Seeds and
// reads the keyring raw, as another process would see it.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/paths.hpp"
#include "auth/account_state.hpp"
#include "auth/session_state.hpp"
#include "broker_stub.hpp"
#include "brokers/broker_cleanup.hpp"
#include "brokers/broker_endpoints.hpp"
#include "commands/dispatch.hpp"
#include "core/core_state.hpp"
#include "secrets/transaction.hpp"
#include "shell_logic/setup.hpp"
#include "support/headless_shell.hpp"
#include "support/keyring_fixture.hpp"
#include "support/keyring_raw.hpp"
#include "support/standin_core.hpp"

namespace corvane::test {

// These are the service names that raw_store and raw_lookup file the entries under.
inline constexpr std::string_view kBrokerService = "Corvane Broker Connections";
inline constexpr std::string_view kProductService = "Corvane";

inline std::filesystem::path zerodha_marker() { return data_dir() / ".zerodha-cleanup-pending"; }

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts lines that contain a space followed by the event, as a substring match, so " x" also
// counts lines with " xy". A missing log reads as empty and gives 0.
inline std::size_t audit_lines(std::string_view event) {
  std::istringstream lines(read_file(data_dir() / "logs" / "audit.log"));
  std::size_t n = 0;
  for (std::string line; std::getline(lines, line);) n += line.find(" " + std::string(event)) != std::string::npos;
  return n;
}

// Content-Length comes from the body size and the connection is closed, so a client can read
// exactly one complete reply.
inline std::string http_reply(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// A stand-in core answering every request with this body (status 200) and recording them.
inline StandinOptions core_answering(const nlohmann::json& body) {
  return with_scenario({{"default", {{"record", true}, {"raw_reply", http_reply(200, body.dump())}}}});
}

// "answer <json>" or "error <json>".
inline std::string shown(const commands::CommandOutcome& outcome) {
  return outcome ? "answer " + outcome->dump() : "error " + outcome.error().dump();
}
inline std::string shown(const std::expected<void, std::string>& outcome) {
  return outcome ? "ok" : "error " + outcome.error();
}

class CleanupApp {
 public:
  CleanupApp() : shell_(std::make_shared<HeadlessShell>()), app_(std::make_shared<App>(shell_, std::make_shared<AsyncRuntime>(2, 8))) {
    auto ready = setup_app(app_);
    if (!ready) throw std::runtime_error(ready.error());
  }
  // The runtime threads are stopped and joined before the app and shell are released.
  ~CleanupApp() { app_->runtime().stop_and_join(); }

  const AppHandle& app() const { return app_; }
  HostState& host() const { return auth::host_state(app_); }
  core::CoreState& core() const { return core::core_state(app_); }

  void sign_in() const {
    // Stores a session in the vault and then marks it verified, so commands see a signed-in user.
    auto saved = secrets::vault_save_session("tok-1", "user@example.test", "google", "1700000000");
    if (!saved) throw std::runtime_error(saved.error());
    auth::set_session_notice(host(), auth::VerifyStatus::Verified, std::nullopt);
  }
  // The stand-in poses as the ready, hydrated core.
  void use_core(const StandinCore& standin) const {
    core().core->current_connection.with([&](auto& slot) noexcept { slot = standin.connection(); });
    core().core->status.with([](core::CoreStatus& status) noexcept { status.state = "ready"; });
    host().hydrated.store(true);
  }
  void set_core_state(std::string state) const {
    core().core->status.with([&](core::CoreStatus& status) noexcept { status.state = state; });
  }

  // The arguments are dumped and reparsed as a real command would be. A parse failure falls back
  // to empty ParsedArgs. The promise is shared, so the responder stays valid even after the wait
  // gives up.
  commands::CommandOutcome call(const std::string& name, const nlohmann::json& args = nlohmann::json::object()) const {
    auto promise = std::make_shared<std::promise<commands::CommandOutcome>>();
    auto future = promise->get_future();
    auto parsed = commands::parse_command_args(args.dump());
    commands::CommandCall call{name, "main", parsed ? std::move(*parsed) : commands::ParsedArgs{},
                               commands::CommandResponder(name, [promise](commands::CommandOutcome outcome) {
                                 promise->set_value(std::move(outcome));
                               })};
    // A refused dispatch gives "not a command". No answer within 90 s gives "no answer".
    if (!commands::dispatch_command(app_, std::move(call))) return std::unexpected(corvane::PageJson("not a command"));
    if (future.wait_for(std::chrono::seconds(90)) != std::future_status::ready) {
      return std::unexpected(corvane::PageJson("no answer"));
    }
    return future.get();
  }

  std::expected<void, std::string> cleanup(brokers::BrokerCleanupSettings settings) const {
    return block_on(app_->runtime(), brokers::run_broker_cleanup(app_, std::move(settings)));
  }

 private:
  std::shared_ptr<HeadlessShell> shell_;
  AppHandle app_;
};

class BrokerCleanupTest : public testing::Test {
 protected:
  void SetUp() override {
    // Clears keyring state and files so each test starts with no records, no marker and no audit
    // lines.
    PrivateKeyring::current().reset();
    secret_service_disconnect();
    std::filesystem::remove(zerodha_marker());
    std::filesystem::remove(data_dir() / "logs" / "audit.log");
    stub.register_app({"zerodha", "K", "S", "AB1234", ""});
    stub.register_app({"upstox", "UK", "US", "UP1", ""});
    const std::string origins = nlohmann::json{{"kite_api", stub.base(BrokerRole::KiteApi)},
                                               {"upstox_api", stub.base(BrokerRole::UpstoxApi)}}.dump();
    // The acceptance install is forced on with a lookup that returns the stub origins. A refusal
    // throws, so setup fails loudly instead of the test using the real broker addresses.
    auto installed = brokers::install_acceptance_broker_origins(
        true, [&](const char*) -> std::optional<std::string> { return origins; });
    if (!installed) throw std::runtime_error(installed.error());
  }

  brokers::BrokerCleanupSettings settings() const {
    brokers::BrokerCleanupSettings settings;
    settings.kite = brokers::KiteApi{stub.base(BrokerRole::KiteApi), std::chrono::seconds(5)};
    return settings;
  }

  // Issues a token through the stub for the Zerodha app registered with key K.
  std::string live_token() { return stub.issue_token("zerodha", "K"); }
  // Counts DELETE /session/token requests that reached the stub's Kite API.
  std::size_t deletes() const {
    return stub.requests_to(broker_route(BrokerRole::KiteApi, "DELETE", "/session/token")).size();
  }

  static void store_record(const std::string& name, const nlohmann::json& value) {
    raw_store(kBrokerService, name, value.dump());
  }
  static void store_key(const std::string& key, const std::string& value) { raw_store(kProductService, key, value); }
  static std::optional<std::string> record(const std::string& name) { return raw_lookup(kBrokerService, name); }
  static std::optional<std::string> key(const std::string& key) { return raw_lookup(kProductService, key); }

  BrokerStub stub;
};

}  // namespace corvane::test
