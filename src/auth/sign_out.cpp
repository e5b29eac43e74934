/*
 * Carries out sign-out as a sequence that can be resumed. It records the intent and finds the
 * cleanup token, revokes the saved session and that token at the service, deletes the local
 * entries and markers in a fixed order, and only then unlocks. Any failure after the intent is
 * recorded leaves signout_lock set, the notice Rejected with the locked text and the cleanup token
 * in memory, so a later revoke_and_clear_session starts over. sign_out_flow holds the command
 * lock, cancels outstanding work, then runs the account clearing and the core stop concurrently.
 */
#include "auth/sign_out.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <chrono>
#include <optional>
#include <vector>

#include "app/events.hpp"
#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/app_secrets.hpp"
#include "auth/cleanup_markers.hpp"
#include "auth/session_state.hpp"
#include "auth/sign_in_attempts.hpp"
#include "log/log.hpp"
#include "secrets/audit.hpp"
#include "desktop/speech_control.hpp"
#include "desktop/stop_speech.hpp"

namespace corvane::auth {
namespace {

using Outcome = std::expected<void, std::string>;
constexpr std::chrono::seconds kCoreStopDeadline{20};

Outcome fail(std::string detail) { return std::unexpected(std::move(detail)); }

// An empty token counts as none. An empty value in memory therefore falls through to the vault,
// and an empty vault value falls through to the marker check.
std::optional<std::string> non_empty(std::optional<std::string> token) {
  if (token && token->empty()) return std::nullopt;
  return token;
}

// Steps 1 to 3: the intent and the cleanup token. An early stop changes
// neither the notice nor the remembered token.
struct CleanupStart {
  std::optional<std::string> cleanup_token;
};

std::expected<CleanupStart, std::string> start_cleanup(HostState& host) {
  // The intent is recorded before anything is read, so a failure in the reads below still leaves
  // the account locked and resumable.
  if (!record_signout_intent(account_cleanup_marker_path(), host.signout_lock)) {
    return std::unexpected(kLockedNotice);
  }
  CleanupStart start;
  start.cleanup_token = non_empty(host.cleanup_token.with([](const std::optional<std::string>& kept) { return kept; }));
  if (!start.cleanup_token) {
    auto stored = read_app_secret(kRevokeToken);
    // A failed vault read stops the cleanup with its text, instead of being taken as having no
    // token.
    if (!stored) return std::unexpected(stored.error());
    start.cleanup_token = non_empty(std::move(*stored));
  }
  if (!start.cleanup_token) {
    auto required = cleanup_marker_present(token_required_marker_path());
    if (!required) return std::unexpected(required.error());
    if (*required) return std::unexpected(std::string(kCleanupTokenLostText));
  }
  return start;
}

// Steps 7 to 11: everything local, in order; the first failure is the detail.
Outcome clear_local_session() {
  // Each step returns on its first failure. The pending entry is deleted before the markers and
  // the revoke token, and the cleanup marker goes last, so an interrupted run still leaves the
  // intent on disk.
  if (auto lines = collect_name_value_lines(kSessionEntries); !lines.empty()) {
    return fail("saved account data could not be removed: " + join_lines(lines));
  }
  if (auto deleted = delete_app_secret(kSignoutPending); !deleted) {
    return fail("the sign-out marker could not be cleared: " + deleted.error());
  }
  if (auto removed = remove_account_cleanup_marker(token_required_marker_path()); !removed) return removed;
  if (auto deleted = delete_app_secret(kRevokeToken); !deleted) return deleted;
  return remove_account_cleanup_marker(account_cleanup_marker_path());
}

// The account is locked and marked signed out in memory before the first await, so any check made
// during the sign-out sees the locked state.
boost::asio::awaitable<Outcome> clear_account_branch(AppHandle app) {
  HostState& host = host_state(app);
  host.signout_lock.exchange(true);
  host.signout_clear_cached.exchange(true);
  set_session_notice(host, VerifyStatus::Rejected, kLockedNotice);
  host.signed_out.exchange(true);
  host.hydrated.exchange(false);

  // Cancelling advances the generation, so a browser attempt that completes during the sign-out is
  // treated as stale.
  co_await cancel_pending_sign_ins(host);
  {
    auto account = co_await host.account_lock.lock();
    // The intent is written again under the account lock, so a persist_new_session that held the
    // lock has finished before the markers are written.
    auto recorded = co_await on_blocking_pool(
        app, [&host] { return record_signout_intent(account_cleanup_marker_path(), host.signout_lock); });
    if (!recorded) {
      log::warn(log::kTargetAuth, "sign-out intent could not be recorded: " + recorded.error());
      co_return fail(kLockedNotice);
    }
    host.signout_lock.exchange(true);
    host.signout_clear_cached.exchange(true);
  }
  auto cleared = co_await revoke_and_clear_session(app);
  // Any cleanup failure is shown as the locked notice. revoke_and_clear_session has already logged
  // the detail.
  if (!cleared) co_return fail(kLockedNotice);
  co_return Outcome{};
}

boost::asio::awaitable<Outcome> stop_core_branch(AppHandle app) {
  auto core = account_core_control(app);
  auto stopped = co_await core->stop_core(app, kCoreStopDeadline);
  // The supervisor is reset only after the core actually stopped.
  if (stopped) core->reset_core_supervisor(app);
  co_return stopped;
}

}  // namespace

std::expected<void, std::string> record_signout_intent(const std::filesystem::path& pending_marker,
                                                       std::atomic<bool>& signout_locked) {
  // The flag is set before either write, so the in-memory lock holds even when both writes fail.
  // The vault write is tried even when the marker write fails.
  signout_locked.exchange(true);
  auto marker = write_account_cleanup_marker(pending_marker);
  auto entry = set_app_secret(kSignoutPending, "1");
  if (!marker) return marker;
  return entry;
}

boost::asio::awaitable<std::expected<void, std::string>> revoke_server_session(AppHandle app, std::string token) {
  // Named: g++ 12 destroys a temporary argument of a co_await twice.
  nlohmann::json body{{"token", std::move(token)}};
  auto reply = co_await post_account_api(app, "/v1/auth/logout", std::move(body));
  if (!reply) co_return fail(reply.error());
  // Any other status, for example 500, becomes a failure with its status text and keeps the
  // account locked.
  if (reply->status == 204 || reply->status == 401) co_return Outcome{};
  co_return fail(http_status_text(reply->status));
}

boost::asio::awaitable<std::expected<void, std::string>> revoke_and_clear_session(AppHandle app) {
  HostState& host = host_state(app);
  auto start = co_await on_blocking_pool(app, [&host] { return start_cleanup(host); });
  if (!start) co_return fail(start.error());
  const auto cleanup_token = start->cleanup_token;

  // Each failure puts the token back in memory and sets the Rejected locked notice again.
  // signout_lock stays set, so the next sign-out or verification resumes the cleanup.
  auto finish_failed = [&](std::string detail) -> Outcome {
    log::warn(log::kTargetAuth, "sign-out incomplete: " + detail);
    if (cleanup_token) host.cleanup_token.with([&](std::optional<std::string>& kept) noexcept { kept = cleanup_token; });
    set_session_notice(host, VerifyStatus::Rejected, kLockedNotice);
    return fail(std::move(detail));
  };

  auto session = co_await on_blocking_pool(app, [] { return read_session_token(); });
  if (!session) co_return finish_failed("could not read the session: " + session.error());

  std::vector<std::string> to_revoke;
  if (*session) to_revoke.push_back(**session);
  // The cleanup token is added only when it differs from the saved session. A saved token A with
  // cleanup token B gives two revokes; A with A gives one.
  if (cleanup_token && cleanup_token != *session) to_revoke.push_back(*cleanup_token);
  for (auto& token : to_revoke) {
    auto revoked = co_await revoke_server_session(app, token);
    // This stops at the first token the service refuses, before any local entry is deleted, so the
    // tokens needed for a retry stay stored.
    if (!revoked) co_return finish_failed("the server session was not revoked: " + revoked.error());
  }

  auto cleared = co_await on_blocking_pool(app, [] { return clear_local_session(); });
  if (!cleared) co_return finish_failed(cleared.error());

  // The account is unlocked only after every remote and local step has succeeded.
  host.cleanup_token.with([](std::optional<std::string>& kept) noexcept { kept.reset(); });
  host.signout_lock.exchange(false);
  set_session_notice(host, VerifyStatus::Unchecked, std::nullopt);
  secrets::audit_event("signout", "");
  emit_app_event("account://signed-out", PageJson::object());
  co_return Outcome{};
}

boost::asio::awaitable<std::expected<void, std::string>> sign_out_flow(AppHandle app) {
  using namespace boost::asio::experimental::awaitable_operators;
  HostState& host = host_state(app);
  // The command lock is held for the whole sign-out, including both branches below.
  auto command = co_await host.command_lock->lock();

  host.hydrated.exchange(false);
  core_control(app)->cancel_core_requests(app);
  core_control(app)->cancel_broker_logins();
  co_await speech::stop_speech_now(speech::speech_control(app));

  auto account_branch = clear_account_branch(app);
  auto core_branch = stop_core_branch(app);
  // Both branches run concurrently, and each reports its outcome through its expected value.
  auto [account, core] = co_await (std::move(account_branch) && std::move(core_branch));
  // A core failure is reported ahead of the account result, and the core is marked stopped only
  // when the stop succeeded.
  if (!core) co_return fail(core.error());
  account_core_control(app)->set_core_stopped(app);
  co_return account;
}

}  // namespace corvane::auth
