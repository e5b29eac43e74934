// broker_cleanup_child <run|connect|probe|where> --data-home=DIR --kite=ORIGIN --core=none|PORT:TOKEN:PID:START
//                      [--kill=POINT] [--kill-store=N:kill-before|kill-after]
//                      [--revocation-ms=N] [--core-step-ms=N] [--token=T] [--zerodha-connection=ID ...]
//
// run    runs the all-Zerodha cleanup under the host command lock and prints
//        its answer as JSON (null, or the error text); with --kill it dies by
//        SIGKILL when the cleanup reports that point; with --kill-store the
//        vault store call N of the Kite key transaction kills it.
// connect runs the Kite connect for the token (API key "K", account
//        "AB1234") and prints its answer as JSON ({"user_id",...}, or the
//        error text); with --kill it dies by SIGKILL when the connect reports
//        that step; with --kill-store the vault store call N of the Kite save
//        kills it. The core's stop always succeeds here.
// probe  makes the first vault access of a fresh process (recovering any
//        journal), then prints one JSON object: "pending", the "refusals" of
//        every login that must wait for the cleanup, the runtime "payload",
//        the "status" counts, the "kite_status" the page would see, and what
//        the logins "opened" ({"dialogs","browser"}). With a core, each
//        --zerodha-connection (an id the core lists as a Zerodha broker) adds
//        two broker_auth_begin rows: "broker_auth_begin window ID" (the
//        developer-app window comes first) and "broker_auth_begin file ID"
//        (the file dialog comes first). Their credential window is
//        DIR/credential-window, a program the test may place there.
// where  prints the data directory (the program's own, under DIR).
// Core "none" is a stopped core; otherwise the given stand-in is the ready,
// hydrated core. Any other argument is refused.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.hpp"
#include "app/core_control.hpp"
#include "app/audit_dir.hpp"
#include "app/paths.hpp"
#include "auth/account_state.hpp"
#include "auth/session_state.hpp"
#include "brokers/broker_auth.hpp"
#include "brokers/broker_cleanup.hpp"
#include "brokers/broker_credential_status.hpp"
#include "brokers/kite_connect.hpp"
#include "brokers/kite_settings.hpp"
#include "brokers/kite_status.hpp"
#include "commands/dispatch.hpp"
#include "json/args_json.hpp"
#include "platform/unique_fd.hpp"
#include "brokers/zerodha_cleanup_guard.hpp"
#include "core/core_state.hpp"
#include "secrets/runtime_config.hpp"
#include "secrets/transaction.hpp"
#include "secrets/vault_backend.hpp"
#include "secrets/zerodha_cleanup_check.hpp"
#include "updates/update_state.hpp"
#include "support/headless_shell.hpp"
#include "support/vault_faulting_backend.hpp"

namespace {

using namespace corvane;
using nlohmann::json;

struct Arguments {
  std::string mode;
  std::filesystem::path data_home;
  std::filesystem::path data_dir;  // the program's data directory under data_home
  std::string kite;
  std::optional<core::CoreConnection> core;
  std::optional<std::string> kill;
  std::optional<test::FaultRule> kill_store;
  std::optional<long> revocation_ms;
  std::optional<long> core_step_ms;
  std::string token;
  std::vector<std::string> zerodha_connections;  // probe: broker_auth_begin rows
};

std::optional<core::CoreConnection> parse_core(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (const char c : text) {
    if (c == ':') {
      parts.push_back(current), current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  if (parts.size() != 4) return std::nullopt;
  core::CoreConnection connection;
  connection.port = static_cast<std::uint16_t>(std::stoul(parts[0]));
  connection.control_token = parts[1];
  connection.pid = static_cast<std::uint32_t>(std::stoul(parts[2]));
  connection.creation_time = std::stoull(parts[3]);
  return connection;
}

std::optional<Arguments> parse(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  Arguments args;
  args.mode = argv[1];
  if (args.mode != "run" && args.mode != "connect" && args.mode != "probe" && args.mode != "where") return std::nullopt;
  bool core_given = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const auto value = [&](std::string_view prefix) { return std::string(arg.substr(prefix.size())); };
    if (arg.starts_with("--data-home=")) {
      args.data_home = value("--data-home=");
    } else if (arg.starts_with("--kite=")) {
      args.kite = value("--kite=");
    } else if (arg.starts_with("--core=")) {
      core_given = true;
      if (value("--core=") != "none") {
        args.core = parse_core(value("--core="));
        if (!args.core) return std::nullopt;
      }
    } else if (arg.starts_with("--kill=")) {
      args.kill = value("--kill=");
    } else if (arg.starts_with("--kill-store=")) {
      const auto spec = value("--kill-store=");
      const auto colon = spec.find(':');
      if (colon == std::string::npos) return std::nullopt;
      const auto mode = test::fault_mode_from_name(spec.substr(colon + 1));
      if (!mode || (*mode != test::FaultMode::KillBefore && *mode != test::FaultMode::KillAfter)) return std::nullopt;
      args.kill_store = test::FaultRule{std::stoul(spec.substr(0, colon)), *mode};
    } else if (arg.starts_with("--revocation-ms=")) {
      args.revocation_ms = std::stol(value("--revocation-ms="));
    } else if (arg.starts_with("--core-step-ms=")) {
      args.core_step_ms = std::stol(value("--core-step-ms="));
    } else if (arg.starts_with("--token=")) {
      args.token = value("--token=");
    } else if (arg.starts_with("--zerodha-connection=")) {
      args.zerodha_connections.push_back(value("--zerodha-connection="));
    } else {
      std::cerr << "broker_cleanup_child: unknown argument " << arg << "\n";
      return std::nullopt;
    }
  }
  if (args.data_home.empty() || args.kite.empty() || !core_given) return std::nullopt;
  if ((args.mode == "connect") != !args.token.empty()) return std::nullopt;
  if (!args.zerodha_connections.empty() && (args.mode != "probe" || !args.core)) return std::nullopt;
  // The data directory is resolved as the program resolves it, so every
  // service that asks for it (the login guards too) finds the same one.
  ::setenv("XDG_DATA_HOME", args.data_home.c_str(), 1);
  args.data_dir = data_dir();
  return args;
}

// The core's controls for the Kite connect's failure path: the stop succeeds.
class StoppingCore final : public CoreControl {
 public:
  boost::asio::awaitable<std::expected<void, std::string>> stop_core(AppHandle, std::chrono::seconds) override {
    co_return std::expected<void, std::string>{};
  }
  void reset_core_supervisor(const AppHandle&) override {}
  void set_core_stopped(const AppHandle&) override {}
  void cancel_core_requests(const AppHandle&) override {}
  void cancel_broker_logins() override {}
};

AppHandle make_app(const Arguments& args) {
  auto app = std::make_shared<App>(std::make_shared<HeadlessShell>(), std::make_shared<AsyncRuntime>(2, 4));
  auth::register_account_state(app->state());
  core::register_core_state(app->state());
  updates::register_update_record(app->state());
  brokers::register_broker_auth_settings(app->state());
  std::filesystem::create_directories(args.data_dir / "logs");
  record_data_logs_dir(args.data_dir / "logs");
  if (args.core) {
    auto& state = core::core_state(app);
    state.core->current_connection.with([&](std::optional<core::CoreConnection>& slot) noexcept { slot = args.core; });
    state.core->status.with([](core::CoreStatus& status) noexcept { status.state = "ready"; });
    auth::host_state(app).hydrated.store(true);
  }
  // Kite is the test's stand-in; no credential window may open here.
  auto& kite = brokers::kite_settings(app);
  kite.api_origin = args.kite;
  kite.form_program = args.data_home / "no-credential-window";
  // A browser login that got past its guard would end at once, not wait for a browser.
  kite.login_origin = args.kite;
  kite.login_deadline = std::chrono::milliseconds(0);
  kite.core = std::make_shared<StoppingCore>();
  return app;
}

json answer_of(const std::expected<void, std::string>& outcome) {
  return outcome ? json(nullptr) : json(outcome.error());
}

// A host command as the page calls it: its answer, or its error's JSON.
json call_command(const AppHandle& app, const std::string& name, const json& args) {
  auto promise = std::make_shared<std::promise<commands::CommandOutcome>>();
  auto future = promise->get_future();
  auto parsed = commands::parse_command_args(args.dump());
  commands::CommandCall call{name, "main", parsed ? std::move(*parsed) : commands::ParsedArgs{},
                             commands::CommandResponder(name, [promise](commands::CommandOutcome outcome) {
                               promise->set_value(std::move(outcome));
                             })};
  if (!commands::dispatch_command(app, std::move(call))) return "not a command";
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "no answer";
  auto outcome = future.get();
  return outcome ? *outcome : outcome.error();
}

// Every refusal a login meets while the cleanup is pending, in one table: each
// login that must wait for it adds its row.
struct RefusalRow {
  std::string name;
  std::function<json(const AppHandle&, const Arguments&)> refusal;
};
std::vector<RefusalRow> refusal_rows(const Arguments& args) {
  std::vector<RefusalRow> rows = {
      {"guard_no_zerodha_cleanup",
       [](const AppHandle& app, const Arguments&) {
         return answer_of(block_on(app->runtime(), brokers::guard_no_zerodha_cleanup(app)));
       }},
      {"check_no_zerodha_cleanup",
       [](const AppHandle&, const Arguments& args) { return answer_of(brokers::check_no_zerodha_cleanup(args.data_dir)); }},
      {"kite_credentials_entry",
       [](const AppHandle& app, const Arguments&) {
         return call_command(app, "kite_credentials_entry", {{"expectedUserId", "AB1234"}, {"requestId", 1}});
       }},
      {"kite_exchange",
       [](const AppHandle& app, const Arguments&) {
         return call_command(app, "kite_exchange", {{"expectedUserId", "AB1234"}, {"requestId", 2}});
       }},
      {"kite_login_start",
       [](const AppHandle& app, const Arguments&) {
         return call_command(app, "kite_login_start", {{"expectedUserId", "AB1234"}, {"requestId", 3}});
       }},
  };
  // A browser login for a developer app typed into the window, and one whose
  // app comes from a picked file: either would open something first.
  std::uint64_t request = 10;
  for (const auto& id : args.zerodha_connections) {
    for (const bool file : {false, true}) {
      const json call = {{"browser", true},         {"confirmLegacy", false}, {"connectionId", id},
                         {"credentialFile", file},  {"expectedAccount", "AB1234"}, {"requestId", request++},
                         {"useSaved", false}};
      rows.push_back({std::string("broker_auth_begin ") + (file ? "file " : "window ") + id,
                      [call](const AppHandle& app, const Arguments&) {
                        return call_command(app, "broker_auth_begin", call);
                      }});
    }
  }
  return rows;
}

// A loopback port this process keeps listening on while the logins run: a
// login that tried to bind its callback listener there would fail with its
// own text, so no bind passes unseen.
struct HeldPort {
  core::UniqueFd socket;
  std::uint16_t port = 0;
};
std::optional<HeldPort> hold_loopback_port() {
  HeldPort held{core::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), 0};
  if (!held.socket) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(held.socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(held.socket.get(), 1) != 0 ||
      ::getsockname(held.socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::nullopt;
  }
  held.port = ntohs(address.sin_port);
  return held;
}

// broker_auth_begin as the tests see it: the credential window the test may
// place in the data home, the brokers' stand-in as every broker, the held port
// as every callback port, a browser that only counts, and no wait for it.
void point_broker_auth_at_the_test(const AppHandle& app, const Arguments& args, std::uint16_t callback_port,
                                   std::shared_ptr<std::atomic<int>> browser_opened) {
  auto& settings = brokers::broker_auth_settings(app);
  settings.form_program = args.data_home / "credential-window";
  brokers::BrokerLoginSettings login;
  login.browser.ports = {callback_port, callback_port, callback_port};
  login.browser.origins = {args.kite, args.kite, args.kite, args.kite};
  login.browser.open_url = [browser_opened](const std::string&) -> std::expected<void, std::string> {
    ++*browser_opened;
    return {};
  };
  login.browser.deadline = std::chrono::milliseconds(0);
  login.kite = brokers::KiteApi{args.kite, std::chrono::seconds(15)};
  settings.login = std::move(login);
  // Kite's own browser login too: left on the program's port 5310 it would take
  // that port from a test running beside this one, and start the real xdg-open.
  brokers::kite_settings(app).callback_port = callback_port;
}

std::size_t file_dialogs(const AppHandle& app) {
  std::size_t n = 0;
  for (const auto& call : dynamic_cast<const HeadlessShell&>(app->shell()).calls()) {
    n += call.kind == ShellCall::Kind::OpenFileDialog || call.kind == ShellCall::Kind::SaveFileDialog;
  }
  return n;
}

int probe(const AppHandle& app, const Arguments& args) {
  // The first vault access of this process: it recovers an unfinished transaction.
  (void)secrets::vault_get_locked("app/AUTH_EMAIL");
  json out = json::object();
  const auto pending = secrets::zerodha_cleanup_pending(args.data_dir);
  out["pending"] = pending ? json(*pending) : json(pending.error());
  const auto held = hold_loopback_port();
  if (!held) {
    std::cerr << "broker_cleanup_child: no loopback port to hold\n";
    return 1;
  }
  auto browser_opened = std::make_shared<std::atomic<int>>(0);
  point_broker_auth_at_the_test(app, args, held->port, browser_opened);
  json refusals = json::object();
  for (const auto& row : refusal_rows(args)) refusals[row.name] = row.refusal(app, args);
  out["refusals"] = std::move(refusals);
  out["opened"] = {{"browser", browser_opened->load()}, {"dialogs", file_dialogs(app)}};
  const auto payload = secrets::build_runtime_config();
  out["payload"] = payload ? *payload : json(payload.error().display());
  out["kite_status"] = call_command(app, "kite_status", json::object());
  const auto counts = brokers::count_broker_credentials();
  out["status"] = counts ? json{{"cleanup_records", counts->cleanup_records}, {"connections", counts->connections}}
                         : json(counts.error());
  std::cout << out.dump() << std::endl;
  return 0;
}

// The Kite connect of a token the stand-in issued, as a login ends in it.
int connect(const AppHandle& app, const Arguments& args) {
  auto& kite = brokers::kite_settings(app);
  kite.observe = [&args](std::string_view step) {
    if (args.kill && step == *args.kill) std::raise(SIGKILL);
    // The Kite save comes next: its store calls are numbered from here, and
    // only its own.
    if (step == "saving" && args.kill_store) {
      test::FaultingBackend::Options options;
      options.rules.push_back(*args.kill_store);
      secrets::replace_vault_backend(std::make_shared<test::FaultingBackend>(secrets::make_keyring_backend(), options));
    }
    if (step == "saved" && args.kill_store) secrets::replace_vault_backend(secrets::make_keyring_backend());
  };
  auth::set_session_notice(auth::host_state(app), auth::VerifyStatus::Verified, std::nullopt);
  auto task = [app, &args]() -> boost::asio::awaitable<json> {
    auto registered = brokers::register_broker_attempt(1);
    if (!registered) co_return json(registered.error());
    const brokers::BrokerAttempt attempt = std::move(*registered);
    auto& host = auth::host_state(app);
    brokers::KiteConnectRequest request{app,       &attempt, "K", std::nullopt, args.token, "AB1234", "AB1234",
                                        host.account_generation.load(), host.broker_epoch.load()};
    auto connected = co_await brokers::kite_connect(std::move(request));
    co_return connected ? brokers::kite_connected_json(*connected) : json(connected.error());
  };
  const auto outcome = block_on(app->runtime(), task());
  std::cout << outcome.dump() << std::endl;
  return 0;
}

int run(const AppHandle& app, const Arguments& args) {
  brokers::BrokerCleanupSettings settings;
  settings.kite = brokers::KiteApi{args.kite, std::chrono::seconds(15)};
  settings.data_directory = args.data_dir;
  if (args.revocation_ms) settings.revocation_window = std::chrono::milliseconds(*args.revocation_ms);
  if (args.core_step_ms) settings.core_step_window = std::chrono::milliseconds(*args.core_step_ms);
  settings.observe = [&args](std::string_view point) {
    if (args.kill && point == *args.kill) std::raise(SIGKILL);
    // The Kite key transaction comes next: its store calls are numbered from here.
    if (args.kill_store && point == "records-removed") {
      test::FaultingBackend::Options options;
      options.rules.push_back(*args.kill_store);
      secrets::replace_vault_backend(std::make_shared<test::FaultingBackend>(secrets::make_keyring_backend(), options));
    }
  };
  auto task = [app, settings = std::move(settings)]() mutable -> boost::asio::awaitable<std::expected<void, std::string>> {
    const auto command_lock = auth::host_state(app).command_lock;
    auto guard = co_await command_lock->lock();
    auto outcome = co_await brokers::run_broker_cleanup(app, std::move(settings));
    co_return outcome;
  };
  const auto outcome = block_on(app->runtime(), task());
  std::cout << answer_of(outcome).dump() << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = parse(argc, argv);
  if (!args) {
    std::cerr << "usage: broker_cleanup_child <run|connect|probe|where> --data-home=DIR --kite=ORIGIN "
                 "--core=none|PORT:TOKEN:PID:START [--kill=POINT] [--kill-store=N:kill-before|kill-after] "
                 "[--revocation-ms=N] [--core-step-ms=N] [--token=T] [--zerodha-connection=ID ...]\n";
    return 2;
  }
  if (args->mode == "where") {
    std::cout << args->data_dir.string() << std::endl;
    return 0;
  }
  const auto app = make_app(*args);
  const int code = args->mode == "run"       ? run(app, *args)
                   : args->mode == "connect" ? connect(app, *args)
                                             : probe(app, *args);
  app->runtime().stop_and_join();
  return code;
}
