/*
 * Connects one broker connection the core knows to credentials from a single source: the saved
 * vault record, a picked credential file, the credential window, or a browser login. It validates
 * them, posts them to the core's loopback credential endpoint, and saves what the core accepted.
 * broker_auth_begin drives the flow. It registers the attempt, starts its watchdog, and compares
 * the account generation, broker epoch and core connection against the values read at start at
 * several points. Zerodha flows first confirm that no cleanup is pending. Once credentials reach
 * the final checks, each failure goes through retire, so a typed Kite token is revoked rather than
 * left live.
 */
#include "brokers/broker_auth.hpp"

#include "auth/account_state.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/attempt_watchdog.hpp"
#include "brokers/core_broker_connections.hpp"
#include "brokers/credential_file_choice.hpp"
#include "brokers/broker_records.hpp"
#include "brokers/held_kite_token.hpp"
#include "brokers/zerodha_cleanup_guard.hpp"
#include "core/api/core_connection_gate.hpp"
#include "core/api/core_ops.hpp"
#include "core/loopback/loopback_client.hpp"
#include "json/bounded_json.hpp"
#include "secrets/vault.hpp"
#include "text/white_space.hpp"
#include "url/url.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kExpectedAccountFirst = "Enter the expected broker account ID before opening login.";
constexpr std::string_view kConnectionUnavailable = "Broker connection is unavailable.";
constexpr std::string_view kNoSavedSession = "No readable broker session is saved. Choose a current credential file.";
constexpr std::string_view kSavedSessionStale = "The saved broker session needs to be replaced.";
constexpr std::string_view kFieldsUnreadable = "Could not read the broker's credential fields.";
constexpr std::string_view kFieldsUnavailable = "Broker fields are unavailable.";
constexpr std::string_view kFieldsInvalid = "The broker's credential fields are invalid.";
constexpr std::string_view kCleanupOnly = "This session is retained only for cleanup. Use Disconnect.";
constexpr std::string_view kOtherBroker = "The saved credentials belong to another broker.";
constexpr std::string_view kConnectionChanged = "Broker connection changed. Reopen setup.";
constexpr std::string_view kLoginNotBegun = "Could not begin broker login.";
constexpr std::string_view kAppFieldsMissing = "Developer app fields are missing.";
constexpr std::string_view kRecordInvalid = "The saved credential record is invalid.";
constexpr std::string_view kChangedMeanwhile = "The account or broker connection changed. Reopen broker setup.";
constexpr std::string_view kEngineRestarted = "The engine restarted. Reopen broker setup.";
constexpr std::string_view kNotSaved = "Credentials could not be saved in the OS vault. The session was disconnected.";

constexpr std::string_view kInvalidEndpoint = "Invalid core credential endpoint.";
constexpr std::string_view kHandoffRefused = "The engine refused the credential handoff.";
constexpr std::string_view kUnexpectedReply = "Unexpected verification response.";
constexpr std::size_t kHandoffReplyCap = 65536;
// Core error codes longer than this many bytes are shown as "broker_unavailable" instead.
constexpr std::size_t kMaxErrorCodeBytes = 79;


using Answer = std::expected<PageJson, std::string>;

std::unexpected<std::string> failure(std::string_view text) { return std::unexpected(std::string(text)); }

// "zerodhaKite" is Zerodha too: its logins are guarded and its tokens retired.
bool is_zerodha(std::string_view broker_id) { return broker_id == "zerodha" || broker_id == "zerodhaKite"; }

PageJson cancelled_answer() { return {{"ok", false}, {"cancelled", true}}; }

// "Broker verification failed: <code>. ...": the core's code when it is a
// short run of lower-case letters and underscores, else "broker_unavailable".
std::string verification_failed(const PageJson& reply) {
  // For example {"error":"token_expired"} yields "Broker verification failed: token_expired.";
  // {"error":"Bad-Token"} has capitals and a hyphen, so it falls back to broker_unavailable, as
  // does a non-object reply.
  std::string code = "broker_unavailable";
  if (reply.is_object()) {
    const auto error = reply.find("error");
    if (error != reply.end() && error->is_string()) {
      const auto& text = error->get_ref<const std::string&>();
      const bool plain = text.size() <= kMaxErrorCodeBytes &&
                         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
      if (plain) code = text;
    }
  }
  return "Broker verification failed: " + code + ". Check the account, token and API prerequisites.";
}

// Points into `value`, which must outlive it: a temporary (a converted value too) is refused.
const PageJson* pointer(PageJson&& value, const char* path) = delete;
const PageJson* pointer(const PageJson& value, const char* path) {
  const PageJson::json_pointer at(path);
  return value.contains(at) ? &value.at(at) : nullptr;
}

BrokerLoginSettings login_settings(const BrokerAuthSettings& settings) {
  // With no login settings configured, default-constructed ones are used.
  return settings.login ? *settings.login : BrokerLoginSettings{};
}

// The working state of one run, kept for the retirement rule.
struct Run {
  // The working record, usually {"credentials": ...} plus optional "expires_at", "cleanup_only"
  // and "broker_id" members from a saved record.
  AppHandle app;
  BrokerAuthRequest request;
  std::string broker_id;
  nlohmann::json record;
  // A copy of the login settings' Kite API, used when a token must be revoked.
  KiteApi kite;
};

// The answer after step 15: a typed Kite session is revoked first.
boost::asio::awaitable<std::string> retire(Run& run, std::string reason) {
  // Saved-session runs and non-Zerodha runs return the reason unchanged, as does a record with no
  // held Kite token; otherwise the answer is whatever retire_kite_token returns for that reason.
  if (!is_zerodha(run.broker_id) || run.request.use_saved) co_return reason;
  const auto held = held_kite_token(run.record);
  if (!held) co_return reason;
  auto retired = co_await retire_kite_token(run.app->runtime(), held->api_key, held->access_token, reason, run.kite);
  co_return retired;
}

// The credential window's answer as the working record, or the command's answer.
using Source = std::expected<std::optional<nlohmann::json>, std::string>;

Source form_source(FormOutcome outcome) {
  // An error passes through; an empty answer means the window was closed without submitting and
  // becomes a cancellation. Fields are wrapped as {"credentials": ...} so they match the other
  // sources.
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  if (!*outcome) return std::nullopt;
  return nlohmann::json{{"credentials", std::move(**outcome)}};
}

}  // namespace

void register_broker_auth_settings(StateStore& store) { store.manage(std::make_shared<BrokerAuthSettings>()); }

// Expects register_broker_auth_settings to have run during set-up.
BrokerAuthSettings& broker_auth_settings(const AppHandle& app) { return app->state().require<BrokerAuthSettings>(); }

boost::asio::awaitable<std::expected<PageJson, std::string>> post_broker_credentials(
    core::CoreConnection connection, nlohmann::json body) {
  // The endpoint is always loopback on the core connection's port.
  auto address = url::parse("http://127.0.0.1:" + std::to_string(connection.port) + "/portfolio/connections/credentials");
  if (!address) co_return failure(kInvalidEndpoint);
  core::LoopbackRequest request;
  request.deadline = std::chrono::seconds(30);
  request.method = "POST";
  request.request_url = std::move(*address);
  request.connection = std::move(connection);
  request.body = std::move(body);
  // The reply is capped at 64 KiB and the request gets a 30 s deadline.
  request.max_reply = kHandoffReplyCap;
  auto reply = co_await core::send_core_request(std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  // Any status outside 2xx is refused without reading the body.
  if (reply->status < 200 || reply->status > 299) co_return failure(kHandoffRefused);
  auto parsed = json::parse_bounded<PageJson>(reply->body);
  if (!parsed) co_return failure(kUnexpectedReply);
  if (parsed->is_object()) {
    const auto ok = parsed->find("ok");
    // Only a literal boolean true is accepted; "ok": "true" or "ok": 1 falls through to
    // verification_failed.
    if (ok != parsed->end() && ok->is_boolean() && ok->get<bool>()) co_return std::move(*parsed);
  }
  co_return std::unexpected(verification_failed(*parsed));
}

boost::asio::awaitable<std::expected<PageJson, std::string>> broker_auth_begin(AppHandle app,
                                                                                     BrokerAuthRequest request) {
  auto& registry = broker_attempt_registry();
  auto registered = registry.register_attempt(request.request_id);
  // A failed registration returns its text unchanged, before anything else happens.
  if (!registered) co_return std::unexpected(std::move(registered.error()));
  const BrokerAttempt attempt = std::move(*registered);
  // use_saved takes precedence over browser, so a saved-session request never opens a browser
  // login.
  const bool browser_login = request.browser && !request.use_saved;
  // A missing or whitespace-only expected account is refused before the core is contacted at all.
  if (browser_login && (!request.expected_account || text::trim_white_space(*request.expected_account).empty())) {
    co_return failure(kExpectedAccountFirst);
  }

  auto gate = co_await core::require_core_connection(app);
  if (!gate) co_return std::unexpected(std::move(gate.error()));
  const core::CoreConnection snapshot = *gate;
  auto host = auth::shared_host_state(app);
  const std::uint64_t start_generation = host->account_generation.load();
  spawn_attempt_watchdog(attempt, app, start_generation);
  const std::uint64_t start_epoch = host->broker_epoch.load();

  auto found = co_await find_broker_connection(snapshot, request.connection_id);
  if (!found) co_return std::unexpected(std::move(found.error()));
  if (!*found) co_return failure(kConnectionUnavailable);
  // The settings are copied, so changes to the shared settings during this run have no effect on
  // it.
  const BrokerAuthSettings settings = broker_auth_settings(app);
  Run run{app, request, **found, nlohmann::json(), KiteApi{}};
  BrokerLoginSettings login = login_settings(settings);
  // The guard is installed on the login settings so the browser login can repeat the cleanup check
  // right before it starts.
  login.zerodha_guard = [app]() { return guard_no_zerodha_cleanup(app); };
  run.kite = login.kite;
  if (is_zerodha(run.broker_id)) {
    // For Zerodha, this runs before any record is read or any window is opened.
    auto guarded = co_await guard_no_zerodha_cleanup(app);
    if (!guarded) co_return std::unexpected(std::move(guarded.error()));
  }
  auto entry = read_broker_record(request.connection_id);
  if (!entry) co_return std::unexpected(std::move(entry.error()));

  const CredentialForm form = settings.form_program ? CredentialForm(*settings.form_program) : CredentialForm::beside_host();
  const std::string title = "Connect " + run.broker_id;
  if (request.use_saved) {
    // The vault read runs on the blocking pool, and the address is copied into the lambda.
    auto read = [address = *entry] { return secrets::credential_get(address); };
    auto stored = co_await run_blocking(app->runtime(), std::move(read));
    // Both a failed read and an absent entry give kNoSavedSession; a value that does not parse
    // gives kSavedSessionStale.
    if (!stored || !*stored) co_return failure(kNoSavedSession);
    auto parsed = json::parse_bounded(**stored);
    if (!parsed) co_return failure(kSavedSessionStale);
    run.record = std::move(*parsed);
  } else if (request.credential_file) {
    auto picked = co_await pick_credential_file(app);
    if (!picked) co_return std::unexpected(std::move(picked.error()));
    // A dismissed file picker is a cancellation, not an error.
    if (!*picked) co_return cancelled_answer();
    run.record = nlohmann::json{{"credentials", std::move(**picked)}};
  } else {
    std::vector<Field> fields;
    if (request.browser) {
      // A browser login asks only for the developer app's key and secret; the other paths ask for
      // the fields the core lists for this broker.
      fields = {{"api_key", "Developer app API key", true}, {"api_secret", "Developer app API secret", true}};
    } else {
      std::optional<nlohmann::json> query = nlohmann::json{{"broker_id", run.broker_id}};
      auto detail = co_await ops::call_core_op("brokers.detail", std::move(query), std::nullopt, snapshot, true);
      if (!detail) co_return failure(kFieldsUnreadable);
      // A named copy: the pointer below points into it, never into a temporary.
      const PageJson detail_data = detail->data;
      const auto* listed = pointer(detail_data, "/broker/credential_fields");
      if (!listed) co_return failure(kFieldsUnavailable);
      auto read = read_fields(*listed);
      if (!read) co_return failure(kFieldsInvalid);
      fields = std::move(*read);
    }
    // The window receives the cancel flag, so a watchdog trip can end the wait.
    auto answered = co_await form.ask(title, std::move(fields), attempt.cancel_flag());
    auto source = form_source(std::move(answered));
    if (!source) co_return std::unexpected(std::move(source.error()));
    if (!*source) co_return cancelled_answer();
    run.record = std::move(**source);
  }

  // Cancellation is rechecked after the source step, which may have waited on the user for a long
  // time.
  if (auto cancelled = check_attempt_cancelled(attempt); !cancelled) co_return std::unexpected(cancelled.error());
  if (run.record.is_object()) {
    const auto cleanup = run.record.find("cleanup_only");
    // A record marked cleanup_only is refused, and so is one owned by another broker; a record
    // without a broker_id member passes.
    if (cleanup != run.record.end() && *cleanup == true) co_return failure(kCleanupOnly);
    const auto owner = run.record.find("broker_id");
    if (owner != run.record.end() && owner->is_string() && *owner != run.broker_id) co_return failure(kOtherBroker);
  }
  if (host->broker_epoch.load() != start_epoch) co_return failure(kConnectionChanged);

  std::optional<std::string> auth_attempt_id;
  if (browser_login) {
    // begin_auth opens the login in the core; its auth_attempt_id is sent back later with the
    // handoff.
    nlohmann::json begin = {{"action", "begin_auth"}, {"connection_id", request.connection_id}};
    auto begun = co_await post_broker_credentials(snapshot, std::move(begin));
    if (!begun) co_return std::unexpected(std::move(begun.error()));
    const auto id = begun->find("auth_attempt_id");
    if (id == begun->end() || !id->is_string()) co_return failure(kLoginNotBegun);
    auth_attempt_id = id->get<std::string>();
    // From here on a failed login drops the half-begun login in the core first.
    std::expected<nlohmann::json, std::string> exchanged = failure(kAppFieldsMissing);
    if (run.record.is_object() && run.record.contains("credentials")) {
      nlohmann::json app_fields = run.record["credentials"];
      exchanged = co_await broker_browser_login(app->runtime(), attempt, host, run.broker_id, std::move(app_fields),
                                                request.expected_account, login);
    }
    // Any exchange failure, including missing app fields, disconnects the core connection before
    // the error is returned.
    if (!exchanged) {
      co_await core_disconnect_connection(snapshot, request.connection_id);
      co_return std::unexpected(std::move(exchanged.error()));
    }
    // The exchanged token replaces the whole record, so any earlier "expires_at" is dropped.
    run.record = nlohmann::json{{"credentials", std::move(*exchanged)}};
  }

  if (!run.record.is_object() || !run.record.contains("credentials")) co_return failure(kRecordInvalid);
  const nlohmann::json credentials = run.record["credentials"];
  // Every source, including the browser exchange, must pass the credential-file validation.
  if (auto valid = validate_credential_file(credentials); !valid) co_return std::unexpected(valid.error());

  // The final checks, the handoff, the second core check and the save form one
  // unit that no sign-out, core restart or disconnect can interleave with.
  AsyncMutex::Guard held = co_await host->command_lock->lock();
  // Compared against the start snapshots: a sign-out moves the generation, a disconnect moves the
  // epoch, and a core restart changes the connection.
  const bool unchanged = host->account_generation.load() == start_generation &&
                         host->broker_epoch.load() == start_epoch && !attempt.cancelled() &&
                         core::app_core_connection(app) == std::optional<core::CoreConnection>(snapshot);
  if (!unchanged) {
    auto answer = co_await retire(run, std::string(kChangedMeanwhile));
    co_return std::unexpected(std::move(answer));
  }
  const auto expires = run.record.find("expires_at");
  // auth_attempt_id is null unless this was a browser login; expires_at is null unless the record
  // carried one.
  nlohmann::json handoff = {
      {"auth_attempt_id", auth_attempt_id ? nlohmann::json(*auth_attempt_id) : nlohmann::json()},
      {"confirm_legacy_account", request.confirm_legacy},
      {"connection_id", request.connection_id},
      {"credentials", credentials},
      {"expires_at", expires != run.record.end() ? *expires : nlohmann::json()}};
  auto accepted = co_await post_broker_credentials(snapshot, std::move(handoff));
  if (!accepted) {
    auto answer = co_await retire(run, std::move(accepted.error()));
    co_return std::unexpected(std::move(answer));
  }
  // Checked again after the post, because the core can restart while the handoff is in flight.
  if (core::app_core_connection(app) != std::optional<core::CoreConnection>(snapshot)) {
    auto answer = co_await retire(run, std::string(kEngineRestarted));
    co_return std::unexpected(std::move(answer));
  }
  // The saved expiry comes from the core's reply, not from the record.
  const auto* expires_at = pointer(*accepted, "/connection/expires_at");
  nlohmann::json saved = {{"broker_id", run.broker_id},
                          {"credentials", credentials},
                          {"expires_at", expires_at ? nlohmann::json(*expires_at) : nlohmann::json()}};
  // Registry and attempt are captured by reference; this is valid only because the blocking call
  // is awaited within this frame.
  auto save = [&registry, &attempt, address = *entry, saved] {
    return save_broker_record(registry, attempt, address, saved);
  };
  auto stored = co_await run_blocking(app->runtime(), std::move(save));
  if (!stored) {
    // A failed save disconnects the core connection so the core does not keep credentials the host
    // failed to store, then retires the token.
    co_await core_disconnect_connection(snapshot, request.connection_id);
    auto answer = co_await retire(run, std::string(kNotSaved));
    co_return std::unexpected(std::move(answer));
  }
  const auto connection = accepted->find("connection");
  // "connection" is null when the core's reply lacks it.
  co_return PageJson{{"ok", true},
                                   {"connection_id", request.connection_id},
                                   {"connection", connection != accepted->end() ? *connection : PageJson()}};
}

}  // namespace corvane::brokers
