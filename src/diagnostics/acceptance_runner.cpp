/*
 * The acceptance self-test is run against a live app, one phase per process. run_acceptance checks
 * that acceptance mode is on and prints the isolation and metadata lines. It then serves a
 * loopback account stub, points the account API at it, runs the chosen phase script and ends with
 * "ACCEPTANCE <phase> PASS" or "FAIL" and exit code 0 or 1. Each script reaches the app only
 * through the AcceptanceSteps closures that acceptance_steps builds, and each check passes through
 * print_check into one failure counter per script. seed_acceptance_session writes a random session
 * into the vault, but only when the vault is isolated and the account API is on loopback.
 */
#include "diagnostics/acceptance_runner.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "app/paths.hpp"
#include "auth/account_api.hpp"
#include "auth/account_state.hpp"
#include "auth/session_verify.hpp"
#include "auth/sign_out.hpp"
#include "core/core_ready_gate.hpp"
#include "core/core_state.hpp"
#include "core/core_supervisor.hpp"
#include "core/process_guard.hpp"
#include "core/runtime/runtime_seal_digest.hpp"
#include "core/stop_core.hpp"
#include "corvane/build_facts.hpp"
#include "corvane/version.hpp"
#include "crypto/random.hpp"
#include "diagnostics/account_stub.hpp"
#include "secrets/audit.hpp"
#include "secrets/transaction.hpp"
#include "updates/installed_build.hpp"
#include "updates/release_rules.hpp"
#include "updates/updater_settings.hpp"

namespace corvane::acceptance {
namespace {

std::string core_detail(const CoreView& view) {
  return "state=" + view.state + " connected=" + (view.connected ? "true" : "false");
}

// None, and any value outside the listed cases, reads as "None".
std::string_view status_word(auth::SessionStatus status) {
  switch (status) {
    case auth::SessionStatus::Verified: return "Verified";
    case auth::SessionStatus::Retry: return "Retry";
    case auth::SessionStatus::Expired: return "Expired";
    case auth::SessionStatus::None: break;
  }
  return "None";
}

// This holds only when the state is exactly "stopped" and no connection exists.
bool stopped_and_alone(const CoreView& view) { return view.state == "stopped" && !view.connected; }

// If the start fails, the ready check is skipped, so a failed ignition prints one FAIL line and
// not two.
boost::asio::awaitable<void> ignite(AcceptanceSteps& steps, std::uint64_t& failures, const std::string& prefix) {
  const std::string first = prefix + "/ignite-handshake-hydrate";
  auto started = co_await steps.ensure_core_started();
  if (!started) {
    print_check(steps.write, failures, first, false, started.error());
    co_return;
  }
  print_check(steps.write, failures, first, true, "core READY and runtime config accepted");
  const auto view = steps.core_state();
  print_check(steps.write, failures, prefix + "/ready", view.state == "ready" && view.connected, core_detail(view));
}

// Here a refused start is the expected outcome, so its error text becomes the passing detail.
// After the hold, the core must still be stopped, which shows it did not start later on its own.
boost::asio::awaitable<void> signed_out_script(AcceptanceSteps& steps, std::uint64_t& failures) {
  print_check(steps.write, failures, "signed-out/no-account", !steps.has_account(),
              "a fresh install opens with no session");
  const auto before = steps.core_state();
  print_check(steps.write, failures, "signed-out/no-core", stopped_and_alone(before),
              "core state=" + before.state + " connected=" + (before.connected ? "true" : "false"));
  auto started = co_await steps.ensure_core_started();
  if (started) {
    print_check(steps.write, failures, "signed-out/ignition-refused", false, "the core ignited while signed out");
  } else {
    print_check(steps.write, failures, "signed-out/ignition-refused", true, started.error());
  }
  // With the setting unset or malformed, the hold is 10 seconds, and the HOLD line tells the
  // harness how long to wait.
  const auto seconds = parse_hold_seconds(steps.hold_setting);
  steps.write("HOLD " + std::to_string(seconds));
  co_await steps.hold(seconds);
  const auto after = steps.core_state();
  print_check(steps.write, failures, "signed-out/still-no-core", stopped_and_alone(after),
              "after " + std::to_string(seconds) + "s: state=" + after.state +
                  " connected=" + (after.connected ? "true" : "false"));
}

// The steps run in order: seed, ignite, contend for the data directory, sign out, then check that
// the session was revoked, the core disconnected and the vault wiped. Finally it seeds again and
// ignites again. A failed seed ends the script early, so the later checks are not printed.
boost::asio::awaitable<void> full_script(AcceptanceSteps& steps, std::uint64_t& failures) {
  const auto seeded = steps.seed_session();
  if (!seeded) {
    print_check(steps.write, failures, "full/seed-session", false, seeded.error());
    co_return;
  }
  print_check(steps.write, failures, "full/seed-session", true, *seeded);
  print_check(steps.write, failures, "full/account-visible", steps.has_account(),
              "the host reads back the session it just wrote");
  co_await ignite(steps, failures, "full");

  const auto contended = co_await steps.contend();
  print_check(steps.write, failures, "full/single-owner", contended.passed, contended.detail);

  // The counter is read before sign-out, so the check below expects exactly one logout request
  // from it.
  const auto logouts_before = steps.logout_requests();
  auto signed_out = co_await steps.sign_out();
  print_check(steps.write, failures, "full/sign-out", signed_out.has_value(),
              signed_out ? std::string("drain completed, supervisor reset") : signed_out.error());
  print_check(steps.write, failures, "full/sign-out-revoked", steps.logout_requests() == logouts_before + 1,
              "the session was revoked at the (loopback) account API, with its 204");
  const auto after = steps.core_state();
  // After sign-out only the connection is checked, not the state word.
  print_check(steps.write, failures, "full/signed-out-core-gone", !after.connected,
              "after sign-out: " + core_detail(after));
  print_check(steps.write, failures, "full/session-wiped", !steps.has_account(),
              "sign-out removed AUTH_* from the vault");

  const auto reseeded = steps.seed_session();
  if (!reseeded) {
    print_check(steps.write, failures, "full/relogin-seed", false, reseeded.error());
    co_return;
  }
  print_check(steps.write, failures, "full/relogin-seed", true, "second session written");
  co_await ignite(steps, failures, "full/relogin");
}

// This phase expects a session left in the vault by an earlier process, and its verification must
// cost exactly one request to the account API.
boost::asio::awaitable<void> relaunch_script(AcceptanceSteps& steps, std::uint64_t& failures) {
  print_check(steps.write, failures, "relaunch/session-restored", steps.has_account(),
              "a NEW process found the session in the OS vault");
  const auto requests_before = steps.session_requests();
  const auto state = co_await steps.verify_session();
  const bool one_request = steps.session_requests() == requests_before + 1;
  print_check(steps.write, failures, "relaunch/session-verified",
              state.session == auth::SessionStatus::Verified && one_request,
              "session=" + std::string(status_word(state.session)) +
                  " notice=" + notice_literal(state.notice));
  co_await ignite(steps, failures, "relaunch");
}

// Cleanup signs out again so the vault ends with no session.
boost::asio::awaitable<void> cleanup_script(AcceptanceSteps& steps, std::uint64_t& failures) {
  auto signed_out = co_await steps.sign_out();
  print_check(steps.write, failures, "cleanup/sign-out", signed_out.has_value(),
              signed_out ? std::string("session revoked and wiped") : signed_out.error());
  print_check(steps.write, failures, "cleanup/no-account", !steps.has_account(), "the machine is left as it was found");
}

// The installation's package kind name, null when the build is marked as none
// with an update channel (a build from source).
nlohmann::json package_name(const AppHandle& app) {
  // If the updater settings are missing, the marker is None.
  const auto settings = app->state().get<updates::UpdaterSettings>();
  const auto kind = updates::installed_package_kind(settings ? settings->marker : updates::PackageMarker::None);
  if (!kind) return nullptr;
  return std::string(updates::package_kind_name(*kind));
}

nlohmann::json metadata(const AppHandle& app, const AcceptanceConfig& config) {
  // nlohmann::json keeps object keys in alphabetical order, the order the line needs.
  nlohmann::json meta = nlohmann::json::object();
  // Values come from build constants, the config's namespace and the embedded runtime seal digest.
  meta["build"] = updates::installed_build_number();
  meta["client"] = "qt";
  meta["debug"] = kDebugBuild;
  meta["identifier"] = kAppIdentifier;
  meta["namespace"] = config.namespace_id;
  meta["package"] = package_name(app);
  meta["platform"] = "linux-x86_64";
  meta["runtime_seal_sha256"] = std::string(core::embedded_runtime_seal_digest());
  meta["source_commit"] = kSourceCommit;
  meta["version"] = kVersion;
  return meta;
}

// An unset variable gives nullopt. A variable set to an empty string gives "", which
// parse_hold_seconds also treats as the default.
std::optional<std::string> environment_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace

std::expected<std::string, std::string> seed_acceptance_session(const AppHandle& app) {
  const auto& config = acceptance_config();
  if (!config) return std::unexpected(config.error());
  if (!*config) return std::unexpected(std::string("Acceptance session requires an isolated vault."));
  if (!auth::account_api_base().starts_with("http://127.0.0.1:")) {
    return std::unexpected(std::string("acceptance must point the account API at loopback first"));
  }
  // The random hex makes each seeded session name unique, in the form "acceptance-<hex>".
  auto token = crypto::random_hex(16);
  if (!token) return std::unexpected(token.error());
  const auto now = std::time(nullptr);
  // A negative clock reading is stored as an empty "since" value.
  const std::string since = now < 0 ? std::string() : std::to_string(now);
  if (auto saved = secrets::vault_save_session("acceptance-" + *token, kAcceptanceEmail, "acceptance", since); !saved) {
    return std::unexpected(saved.error());
  }
  auto& host = auth::host_state(app);
  // The signed-out flag is cleared and the notice is set to Verified, so the host treats the
  // seeded session as signed in without asking the API.
  host.signed_out.store(false);
  auth::set_session_notice(host, auth::VerifyStatus::Verified, std::nullopt);
  secrets::audit_event("acceptance_session_seeded", "");
  return std::string(kAcceptanceEmail);
}

// Every closure captures the app handle by value, so the steps object can outlive the caller's
// copy.
AcceptanceSteps acceptance_steps(const AppHandle& app) {
  AcceptanceSteps steps;
  steps.write = &write_stdout_line;
  steps.has_account = [app] { return !auth::read_account_summary(app).is_null(); };
  steps.core_state = [app] {
    auto& record = *core::core_state(app).core;
    // The view pairs the status snapshot's state word with whether a current connection exists.
    return CoreView{core::core_status_snapshot(record).state, core::current_core_connection(record).has_value()};
  };
  steps.ensure_core_started = [app]() { return core::ensure_core_started_locked(app); };
  steps.sign_out = [app]() { return auth::sign_out_flow(app); };
  steps.verify_session = [app]() { return auth::verify_account_session(app); };
  steps.seed_session = [app] { return seed_acceptance_session(app); };
  steps.contend = [app]() -> boost::asio::awaitable<ContendOutcome> {
    ContendPlace place{core::installed_guard_program(), find_dev_checkout(), data_dir(),
                       acceptance_namespaced("intruder")};
    auto job = [place] { return contend_for_data_dir(place); };
    // Contention is blocking work, so it runs through run_blocking on the app runtime instead of
    // on the coroutine's executor.
    auto outcome = co_await run_blocking(app->runtime(), std::move(job));
    co_return outcome;
  };
  steps.logout_requests = [] { return ACCEPTANCE_LOGOUT_REQUESTS.load(); };
  steps.session_requests = [] { return ACCEPTANCE_SESSION_REQUESTS.load(); };
  steps.hold = [](std::uint64_t seconds) -> boost::asio::awaitable<void> {
    // A huge setting sleeps at most a year: longer overflows the timer's clock.
    constexpr std::uint64_t kLongest = 365ull * 24 * 3600;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    // The hold is clamped to 31,536,000 seconds, which is one year.
    timer.expires_after(std::chrono::seconds(std::min(seconds, kLongest)));
    co_await timer.async_wait(boost::asio::use_awaitable);
  };
  // The hold setting is read once, when the steps are built.
  steps.hold_setting = environment_value("CORVANE_ACCEPTANCE_HOLD_SECS");
  return steps;
}

// Each script starts from zero, and the caller adds the result to its own count.
boost::asio::awaitable<std::uint64_t> run_phase_script(AcceptancePhase phase, AcceptanceSteps& steps) {
  std::uint64_t failures = 0;
  switch (phase) {
    case AcceptancePhase::SignedOut: co_await signed_out_script(steps, failures); break;
    case AcceptancePhase::Full: co_await full_script(steps, failures); break;
    case AcceptancePhase::Relaunch: co_await relaunch_script(steps, failures); break;
    case AcceptancePhase::Cleanup: co_await cleanup_script(steps, failures); break;
  }
  co_return failures;
}

boost::asio::awaitable<int> run_acceptance(AppHandle app, AcceptancePhase phase) {
  const auto& config = acceptance_config();
  // Outside acceptance mode the function returns 1 without printing anything.
  if (!config || !*config) co_return 1;  // the set-up starts the runner only in acceptance mode
  AcceptanceSteps steps = acceptance_steps(app);
  const std::string phase_text(phase_name(phase));
  std::uint64_t failures = 0;
  // The isolation line always passes, and its detail is the namespace in use.
  print_check(steps.write, failures, "isolation/vault-and-data", true, (*config)->namespace_id);
  steps.write("ACCEPTANCE_METADATA " + metadata(app, **config).dump());

  auto base = serve_acceptance_stub();
  if (base) {
    // If installing the override fails, its error replaces the stub's address, so both kinds of
    // failure reach the same FAIL path below.
    if (auto installed = auth::set_account_api_base_override(*base); !installed) base = std::unexpected(installed.error());
  }
  if (!base) {
    print_check(steps.write, failures, "account-api/loopback", false, base.error());
    steps.write("ACCEPTANCE " + phase_text + " FAIL");
    co_return 1;
  }
  print_check(steps.write, failures, "account-api/loopback", true, *base);

  // The final verdict also counts any failure printed before the script, although the lines before
  // it always pass.
  failures += co_await run_phase_script(phase, steps);
  steps.write("ACCEPTANCE " + phase_text + (failures == 0 ? " PASS" : " FAIL"));
  // The exit code is 0 only when no check failed.
  co_return failures == 0 ? 0 : 1;
}

}  // namespace corvane::acceptance
