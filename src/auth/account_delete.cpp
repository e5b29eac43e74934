/*
 * Deletes the account under the command lock. delete_at_service holds the account lock while it
 * reads the session token, posts it to the service and, on 204, clears the local session entries
 * and sets the host flags. delete_account maps the outcome to a refusal text. After a deletion it
 * cancels pending sign-ins, audits and emits the signed-out event, cancels core requests and
 * broker logins, stops speech, and stops the core within 20 seconds.
 */
#include "auth/account_delete.hpp"

#include <chrono>

#include "app/events.hpp"
#include "auth/account_context.hpp"
#include "auth/app_secrets.hpp"
#include "auth/cleanup_markers.hpp"
#include "auth/session_state.hpp"
#include "auth/sign_in_attempts.hpp"
#include "auth/sign_out.hpp"
#include "secrets/audit.hpp"
#include "desktop/speech_control.hpp"
#include "desktop/stop_speech.hpp"

namespace corvane::auth {
namespace {

// DeletedLocalLeft means the service deleted the account but collect_name_value_lines reported
// entries it did not clear.
enum class Outcome { NotSignedIn, SessionExpired, Incomplete, DeletedLocalLeft, Deleted };

constexpr std::chrono::seconds kCoreStopDeadline{20};

std::expected<void, std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// Steps under the account lock: read the token, ask the service, remove the
// session, set the flags.
boost::asio::awaitable<Outcome> delete_at_service(AppHandle app, HostState& host) {
  // The account lock is held until this coroutine returns, so no other account step runs between
  // the service call and the flag changes.
  auto account = co_await host.account_lock.lock();
  auto token = co_await on_blocking_pool(app, [] { return read_app_secret(kSessionToken); });
  // A failed read, an absent token and an empty token all count as not signed in.
  if (!token || !*token || (*token)->empty()) co_return Outcome::NotSignedIn;

  nlohmann::json body{{"token", **token}};
  auto reply = co_await post_account_api(app, "/v1/auth/delete", std::move(body));
  if (!reply) co_return Outcome::Incomplete;
  // 401 means expired. Any other status except 204, 200 included, and any transport failure leave
  // the user signed in.
  if (reply->status == 401) co_return Outcome::SessionExpired;
  if (reply->status != 204) co_return Outcome::Incomplete;

  auto failures = co_await on_blocking_pool(app, [] { return collect_name_value_lines(kSessionEntries); });
  const auto outcome = failures.empty() ? Outcome::Deleted : Outcome::DeletedLocalLeft;
  host.signed_out.exchange(true);
  host.hydrated.exchange(false);
  if (outcome == Outcome::DeletedLocalLeft) {
    // signout_lock is set before the intent is recorded; record_signout_intent receives that flag.
    host.signout_lock.exchange(true);
    (void)co_await on_blocking_pool(
        app, [&host] { return record_signout_intent(account_cleanup_marker_path(), host.signout_lock); });
    host.signout_clear_cached.exchange(true);
  } else {
    set_session_notice(host, VerifyStatus::Unchecked, std::nullopt);
  }
  co_return outcome;
}

}  // namespace

boost::asio::awaitable<std::expected<void, std::string>> delete_account(AppHandle app) {
  HostState& host = host_state(app);
  // The command lock is held to the end, through the core stop.
  auto command = co_await host.command_lock->lock();

  const auto outcome = co_await delete_at_service(app, host);
  switch (outcome) {
    case Outcome::NotSignedIn: co_return refuse(kNotSignedInText);
    case Outcome::SessionExpired: co_return refuse(kDeleteSessionExpiredText);
    case Outcome::Incomplete: co_return refuse(kDeleteIncompleteText);
    case Outcome::DeletedLocalLeft:
    case Outcome::Deleted: break;
  }

  // Both deleted outcomes run the whole shutdown; the DeletedLocalLeft text is returned only after
  // the core has stopped.
  co_await cancel_pending_sign_ins(host);
  secrets::audit_event("account-delete", "");
  emit_app_event("account://signed-out", PageJson::object());

  host.hydrated.exchange(false);
  core_control(app)->cancel_core_requests(app);
  core_control(app)->cancel_broker_logins();
  co_await speech::stop_speech_now(speech::speech_control(app));
  auto core = account_core_control(app);
  auto stopped = co_await core->stop_core(app, kCoreStopDeadline);
  // If the core does not stop in time, its error is returned and the supervisor is not reset.
  if (!stopped) co_return stopped;
  core->reset_core_supervisor(app);
  core->set_core_stopped(app);
  if (outcome == Outcome::DeletedLocalLeft) co_return refuse(kDeletedLocalLeftText);
  co_return std::expected<void, std::string>{};
}

}  // namespace corvane::auth
