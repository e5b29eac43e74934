/*
 * Carries a freshly obtained Kite session from its checks to the vault, and on to the core, under
 * the host command lock, which kite_connect holds until the audit record is written.
 * check_before_save runs the session gate, confirms that the attempt, account generation and
 * broker epoch are unchanged, checks the login against the pinned account, and asks Kite's profile
 * endpoint which account owns the token. The entries from entries_to_write are then saved, and the
 * rebuilt runtime configuration is posted to the remembered core connection. Any failure after the
 * save rolls the keys back and, through clean_up_core, clears the token from the core. Both
 * failure paths end in retire_kite_token.
 */
#include "brokers/kite_connect.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "auth/account_state.hpp"
#include "auth/session_gate.hpp"
#include "brokers/held_kite_token.hpp"
#include "brokers/holdings_sync.hpp"
#include "brokers/kite_account.hpp"
#include "brokers/kite_profile.hpp"
#include "brokers/kite_vault.hpp"
#include "core/api/core_connection_gate.hpp"
#include "core/api/runtime_config_post.hpp"
#include "secrets/audit.hpp"
#include "secrets/runtime_config.hpp"
#include "secrets/transaction.hpp"
#include "text/concat.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kAccountChanged = "Account changed. Connect again.";
constexpr std::string_view kPinUnreadable =
    "Could not read which Zerodha account this computer is connected to, so the login could not be checked against "
    "it. The token was discarded and nothing was saved. Unlock your system keyring and try again.";
constexpr std::string_view kExpectedIdRequired = "An expected Zerodha account ID is required.";
constexpr std::string_view kDifferentAccount = "Kite verification returned a different account.";
// Starts with a space because clean_up_core appends it straight after the failure text, followed
// by the stop error.
constexpr std::string_view kCoreCleanupRetry = " Core cleanup also needs retry: ";

using Failure = std::unexpected<std::string>;
Failure failure(std::string_view text) { return std::unexpected(std::string(text)); }

// Names both the account this login returned and the account the pin check expected, so the user
// can see which one differs.
std::string pin_mismatch_text(std::string_view user_id, std::string_view expected) {
  return text::concat("This login returned Zerodha account ", user_id, ", but this computer expected ", expected,
                      ". The token was discarded and nothing was saved. If you meant to switch accounts, disconnect "
                      "Zerodha Kite in Settings \u203a Connections first.");
}

// Settings without an observer make this a no-op; the step names mark progress through
// kite_connect: "held-previous", "saving", "saved", "posted".
void observe(const KiteSettings& settings, std::string_view step) {
  if (settings.observe) settings.observe(step);
}

// Everything before the save: the session gate, the snapshot of account and
// broker state, the pin, the second profile check, the previous token kept
// for the cleanup. The pin-now flag, or the reason to stop.
boost::asio::awaitable<std::expected<bool, std::string>> check_before_save(const KiteConnectRequest& request,
                                                                          const KiteApi& api, HostState& host) {
  const AppHandle& app = request.app;
  auto gate_check = [app] { return core::require_core_session(app); };
  auto gate = co_await run_blocking(app->runtime(), std::move(gate_check));
  if (!gate) co_return std::unexpected(std::move(gate.error()));
  // The generation and epoch in the request were read before the token existed. Any change since
  // then, or a cancelled attempt, means the account or broker state moved during the login, so
  // nothing is saved.
  if (request.attempt->cancelled() || host.account_generation.load() != request.account_generation ||
      host.broker_epoch.load() != request.broker_epoch) {
    co_return failure(kAccountChanged);
  }
  auto read_pin = [] { return secrets::vault_read_secret(secrets::SecretScope::Portfolio, kKitePinnedUserId); };
  auto pin = co_await run_blocking(app->runtime(), std::move(read_pin));
  // A failed pin read answers the keyring text, not the vault's own error. The caller still
  // retires the token.
  if (!pin) co_return failure(kPinUnreadable);
  const KitePinCheck checked = check_kite_pin(*pin, request.expected_user_id, request.user_id);
  // NothingToCompare turns into the required-ID text. Only Mismatch is audited.
  if (checked.verdict == KitePinCheck::Verdict::NothingToCompare) co_return failure(kExpectedIdRequired);
  if (checked.verdict == KitePinCheck::Verdict::Mismatch) {
    secrets::audit_event("kite_pin_mismatch", "");
    co_return std::unexpected(pin_mismatch_text(request.user_id, checked.expected));
  }
  // Copied because verify_kite_session takes its arguments by value, and the request fields are
  // needed again for the vault entries and for retirement.
  std::string key = request.api_key;
  std::string token = request.access_token;
  auto verified = co_await verify_kite_session(app->runtime(), std::move(key), std::move(token), api);
  if (!verified) co_return std::unexpected(std::move(verified.error()));
  // The profile check must name the same account that the token's issuer reported in
  // request.user_id. Any other ID stops the connect, even when the pin check passed.
  if (*verified != request.user_id) co_return failure(kDifferentAccount);
  // Checked again after the profile round trip to Kite, which can take up to the API time limit.
  if (auto cancelled = check_attempt_cancelled(*request.attempt); !cancelled) {
    co_return std::unexpected(std::move(cancelled.error()));
  }
  // The previous token is held only after every check has passed. A failure to hold it stops the
  // connect like any other check.
  auto hold = [token = request.access_token] { return hold_previous_kite_token(token); };
  auto held = co_await run_blocking(app->runtime(), std::move(hold));
  if (!held) co_return std::unexpected(std::move(held.error()));
  // Tells entries_to_write whether the pinned user ID is written in this save.
  co_return checked.pin_now;
}

// Always writes key, token and issue time, then adds the pin and the secret only when present. For
// example, with pin_now true and no typed secret there are four entries. A negative clock such as
// -1 stores an empty issue time instead of "-1".
std::vector<KiteEntry> entries_to_write(const KiteConnectRequest& request, std::int64_t now, bool pin_now) {
  std::vector<KiteEntry> entries = {{std::string(kKiteApiKey), request.api_key},
                                    {std::string(kKiteAccessToken), request.access_token},
                                    {std::string(kKiteIssuedAt), now < 0 ? std::string() : std::to_string(now)}};
  if (pin_now) entries.push_back({std::string(kKitePinnedUserId), request.user_id});
  if (request.api_secret) entries.push_back({std::string(kKiteApiSecret), *request.api_secret});
  return entries;
}

// The core forgets the token, then takes what the vault holds now. False when
// any of the three steps failed.
boost::asio::awaitable<bool> core_forgets_token(AppHandle app, core::CoreConnection connection) {
  // The drop goes first. If it or the rebuild fails, the caller stops the core instead of trusting
  // the core's copy.
  nlohmann::json drop = kite_token_drop_payload();
  auto dropped = co_await core::post_runtime_config(connection, std::move(drop));
  if (!dropped) co_return false;
  // Built after the rollback, so the posted configuration reflects the vault as restored.
  auto config = co_await run_blocking(app->runtime(), &secrets::build_runtime_config);
  if (!config) co_return false;
  nlohmann::json payload = std::move(*config);
  auto posted = co_await core::post_runtime_config(connection, std::move(payload));
  co_return posted.has_value();
}

// After the save: the core must not keep the token the vault no longer holds.
// When it cannot be told, it is stopped and its supervisor reset (no restart);
// a failed stop joins the answer.
boost::asio::awaitable<std::string> clean_up_core(AppHandle app, KiteSettings settings,
                                                  std::optional<core::CoreConnection> remembered, std::string text) {
  // With no connection remembered at save time, no core was handed the token, and the text comes
  // back unchanged.
  if (!remembered) co_return text;
  const bool forgotten = co_await core_forgets_token(app, *remembered);
  if (forgotten) co_return text;
  // Clears the hydrated flag, then cancels pending core requests before stop_core, which is
  // bounded by core_stop_deadline.
  auth::host_state(app).hydrated.store(false);
  const auto control = settings.core_control_of(app);
  control->cancel_core_requests(app);
  auto stopped = co_await control->stop_core(app, settings.core_stop_deadline);
  if (stopped) {
    // The supervisor is reset only after a confirmed stop.
    control->reset_core_supervisor(app);
    co_return text;
  }
  // For example, "X" with stop error "E" becomes "X Core cleanup also needs retry: E".
  co_return text + std::string(kCoreCleanupRetry) + stopped.error();
}

}  // namespace

PageJson kite_connected_json(const KiteConnected& connected) {
  return {{"user_id", connected.user_id}, {"expires_display", connected.expires_display}, {"sync", connected.sync}};
}

boost::asio::awaitable<std::expected<KiteConnected, std::string>> kite_connect(KiteConnectRequest request) {
  const AppHandle app = request.app;
  const KiteSettings settings = kite_settings(app);
  const KiteApi api = settings.api();
  const BrokerAttempt& attempt = *request.attempt;
  const auto host = auth::shared_host_state(app);
  // The guard stays held across the checks, save, post, rollback, core cleanup and token
  // retirement. It is released explicitly only on success, just before the holdings sync.
  AsyncMutex::Guard held = co_await host->command_lock->lock();

  auto checked = co_await check_before_save(request, api, *host);
  if (!checked) {
    // Nothing was saved here, so only the token is retired. retire_kite_token may append a
    // revocation sentence to the check's text.
    auto text = co_await retire_kite_token(app->runtime(), request.api_key, request.access_token,
                                           std::move(checked.error()), api);
    co_return std::unexpected(std::move(text));
  }
  observe(settings, "held-previous");

  // Read once after the checks. The same connection receives the new configuration and, on
  // failure, the cleanup.
  const auto remembered = core::app_core_connection(app);
  const auto entries = entries_to_write(request, settings.clock(), *checked);
  // The lambda captures attempt and settings by reference and copies the entries. The "saving"
  // observation runs from inside the save.
  auto save = [&attempt, &settings, entries] {
    return save_kite_session(broker_attempt_registry(), attempt, entries, [&settings] { observe(settings, "saving"); });
  };
  auto saved = co_await run_blocking(app->runtime(), std::move(save));

  std::optional<std::string> failed;
  if (!saved) {
    failed = std::move(saved.error());
  } else {
    observe(settings, "saved");
    // A cancellation arriving after the save still counts as failure, so the saved keys are rolled
    // back.
    if (attempt.cancelled()) {
      failed = std::string(kAttemptCancelled);
    } else if (remembered) {
      auto config = co_await run_blocking(app->runtime(), &secrets::build_runtime_config);
      if (!config) {
        failed = config.error().display();
      } else {
        nlohmann::json payload = std::move(*config);
        auto posted = co_await core::post_runtime_config(*remembered, std::move(payload));
        if (!posted) {
          failed = std::move(posted.error());
        } else {
          observe(settings, "posted");
          // A cancellation that lands after a successful post also rolls the keys back and sends
          // the core through cleanup.
          if (attempt.cancelled()) failed = std::string(kAttemptCancelled);
        }
      }
    }
    if (failed) {
      // The rollback restores the keys from the snapshot the save returned. If the rollback fails,
      // rollback_failed_text combines its error with the original failure.
      auto rollback = [snapshot = *saved] { return rollback_kite_keys(snapshot); };
      auto restored = co_await run_blocking(app->runtime(), std::move(rollback));
      if (!restored) failed = rollback_failed_text(*failed, restored.error());
    }
  }
  if (failed) {
    // Core cleanup runs before retirement, and each step may lengthen the text the user finally
    // sees.
    auto text = co_await clean_up_core(app, settings, remembered, std::move(*failed));
    auto answer = co_await retire_kite_token(app->runtime(), request.api_key, request.access_token, std::move(text),
                                             api);
    co_return std::unexpected(std::move(answer));
  }

  // The login is audited while the lock is still held. The holdings sync runs after the unlock, so
  // it does not block other host commands.
  secrets::audit_event("kite_login", "");
  held.unlock();
  auto sync = co_await sync_broker_holdings(app);
  // The clock is clamped at zero, so a negative reading is formatted as 0.
  KiteConnected connected{request.user_id, kite_expiry_display(std::max<std::int64_t>(settings.clock(), 0)),
                          std::move(sync)};
  co_return connected;
}

}  // namespace corvane::brokers
