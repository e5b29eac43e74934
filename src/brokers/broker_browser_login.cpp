/*
 * Finishes a broker browser login. After checking the expected account and, for Zerodha, the
 * cleanup guard, it waits for the callback's authorization code and trades it for an access token
 * at the broker's token endpoint. It then confirms the token belongs to the expected account.
 * Zerodha and Upstox use form-encoded token requests; any other broker id gets the Fyers-style
 * JSON request. HTTPS calls run on the runtime's blocking pool. A Zerodha token that is obtained
 * but not kept is revoked through retire_kite_token, while other brokers just return the error
 * text.
 */
#include "brokers/broker_browser_login.hpp"

#include "brokers/browser_login_plan.hpp"
#include "crypto/hex.hpp"
#include "crypto/sha256.hpp"
#include "json/bounded_json.hpp"
#include "net/https_client.hpp"
#include "text/white_space.hpp"
#include "url/form_urlencoded.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kClientUnavailable = "Could not open broker authentication.";
constexpr std::string_view kUnreachable = "Broker authentication could not be reached.";
constexpr std::string_view kRefusedCheckApp = "Broker login was refused. Check the developer app and callback.";
constexpr std::string_view kUnreadable = "Could not read broker authentication.";
constexpr std::string_view kInvalidReply = "Invalid broker authentication response.";
constexpr std::string_view kRefused = "Broker login was refused.";
constexpr std::string_view kNoIdentity = "Broker account identity is unavailable.";
constexpr std::string_view kAccountChanged = "Account changed. Start login again.";
constexpr std::string_view kKiteChanged = "Account or broker connection changed.";
constexpr std::string_view kDifferentAccount =
    "This token belongs to a different account. Reconnect with the original broker account.";

using Reply = std::expected<nlohmann::json, std::string>;

std::unexpected<std::string> failure(std::string_view text) { return std::unexpected(std::string(text)); }

std::string hex_sha256(std::string_view text) { return crypto::to_hex(crypto::sha256_digest(text)); }

// Returns null for a non-object or a missing member.
const nlohmann::json* member(const nlohmann::json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// The token request of the broker, as the broker's API expects it.
net::HttpRequest token_request(std::string_view broker_id, const BrokerOrigins& origins, const std::string& api_key,
                               const std::string& api_secret, const std::string& code,
                               const std::string& redirect_uri) {
  net::HttpRequest request;
  request.method = "POST";
  // The checksum is the SHA-256 hex of api_key, request_token and api_secret joined with no
  // separator.
  if (broker_id == "zerodha") {
    request.url = origins.kite_api + "/session/token";
    request.headers = {{"X-Kite-Version", "3"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = url::serialize_form(
        {{"api_key", api_key}, {"request_token", code}, {"checksum", hex_sha256(api_key + code + api_secret)}});
  } else if (broker_id == "upstox") {
    request.url = origins.upstox_api + "/v2/login/authorization/token";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = url::serialize_form({{"client_id", api_key},
                                        {"client_secret", api_secret},
                                        {"code", code},
                                        {"redirect_uri", redirect_uri},
                                        {"grant_type", "authorization_code"}});
  } else {
    // Every broker id other than zerodha and upstox takes this branch; appIdHash hashes
    // "key:secret".
    request.url = origins.fyers_api + "/api/v3/validate-authcode";
    request.headers = {{"Content-Type", "application/json"}};
    const nlohmann::json body = {
        {"appIdHash", hex_sha256(api_key + ":" + api_secret)}, {"code", code}, {"grant_type", "authorization_code"}};
    request.body = body.dump();
  }
  return request;
}

// One exchange with the broker's API: the JSON of a 200 reply, or the text.
boost::asio::awaitable<Reply> exchange(AsyncRuntime& runtime, const net::HttpsClient& client, net::HttpRequest request) {
  // The client and request are copied into the lambda so it owns them on the blocking thread.
  auto send = [client, request = std::move(request)] { return client.send(request); };
  auto result = co_await run_blocking(runtime, std::move(send));
  if (!result) {
    const auto& error = result.error();
    // Failures map as follows: setup gives client unavailable; status 0 (no response) gives
    // unreachable; any other non-200 gives refused; a 200 whose body is too large gives invalid;
    // any other 200 failure gives unreadable.
    if (error.kind == net::HttpErrorKind::Setup) co_return failure(kClientUnavailable);
    if (error.status == 0) co_return failure(kUnreachable);
    if (error.status != 200) co_return failure(kRefusedCheckApp);
    if (error.kind == net::HttpErrorKind::TooLarge) co_return failure(kInvalidReply);
    co_return failure(kUnreadable);
  }
  // Non-200 successes are refused as well, so a 201 or 302 never gets parsed.
  if (result->status != 200) co_return failure(kRefusedCheckApp);
  auto parsed = json::parse_bounded(result->body);
  if (!parsed) co_return failure(kInvalidReply);
  co_return std::move(*parsed);
}

// "/data/fy_id" of the token's profile; none for any failure of the request.
boost::asio::awaitable<std::optional<std::string>> fyers_account(AsyncRuntime& runtime, const net::HttpsClient& client,
                                                                  const BrokerLoginSettings& settings,
                                                                  const std::string& api_key,
                                                                  const std::string& token) {
  net::HttpRequest request;
  request.url = settings.browser.origins.fyers_api + "/api/v3/profile";
  // The profile request authorizes with "api_key:token".
  request.headers = {{"Authorization", api_key + ":" + token}};
  request.deadline = settings.time_limit;
  request.body_limit = settings.reply_cap;
  auto profile = co_await exchange(runtime, client, std::move(request));
  // Any failure yields no account, which the caller treats as a different account.
  if (!profile) co_return std::nullopt;
  const auto* data = member(*profile, "data");
  const auto* id = data ? member(*data, "fy_id") : nullptr;
  if (!id || !id->is_string() || id->get<std::string>().empty()) co_return std::nullopt;
  co_return id->get<std::string>();
}

}  // namespace

// Only zerodha (data.user_id) and upstox (top-level user_id) are read here; any other broker gets
// none, and Fyers identity comes from fyers_account instead.
std::optional<std::string> credential_identity(std::string_view broker_id, const nlohmann::json& token_reply) {
  const nlohmann::json* id = nullptr;
  if (broker_id == "zerodha") {
    const auto* data = member(token_reply, "data");
    id = data ? member(*data, "user_id") : nullptr;
  } else if (broker_id == "upstox") {
    id = member(token_reply, "user_id");
  }
  if (!id || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

boost::asio::awaitable<std::expected<nlohmann::json, std::string>> broker_browser_login(
    AsyncRuntime& runtime, const BrokerAttempt& attempt, std::shared_ptr<HostState> host, std::string broker_id,
    nlohmann::json app_fields, std::optional<std::string> expected_account, BrokerLoginSettings settings) {
  if (auto cancelled = check_attempt_cancelled(attempt); !cancelled) co_return std::unexpected(cancelled.error());
  // The expected account is trimmed; empty gives kExpectedAccountMissing, while too long or
  // containing control characters gives kExpectedAccountInvalid.
  const std::string expected(expected_account ? text::trim_white_space(*expected_account) : std::string_view());
  if (expected.empty()) co_return failure(kExpectedAccountMissing);
  if (expected.size() > kMaxExpectedAccountBytes || has_control_character(expected)) {
    co_return failure(kExpectedAccountInvalid);
  }
  // Only the exact id "zerodha" runs the guard here, and only when one is installed.
  if (broker_id == "zerodha" && settings.zerodha_guard) {
    auto guarded = co_await settings.zerodha_guard();
    if (!guarded) co_return std::unexpected(std::move(guarded.error()));
  }

  // The login's epoch and generation, as the callback wait reads them too.
  const std::uint64_t login_epoch = host->broker_epoch.load();
  const std::uint64_t login_generation = host->account_generation.load();
  auto code = co_await browser_login_code(runtime, attempt, host, broker_id, app_fields, settings.browser);
  if (!code) co_return std::unexpected(std::move(code.error()));
  // The callback wait has read these already; they cannot fail here.
  const auto plan = browser_login_plan(broker_id, settings.browser.ports);
  const auto api_key = required_app_field(app_fields, "api_key");
  const auto api_secret = required_app_field(app_fields, "api_secret");
  if (!plan || !api_key || !api_secret) co_return failure(kRefused);

  // An empty CA bundle means the client's default trust.
  const net::HttpsClient client = settings.ca_bundle.empty()
                                      ? net::HttpsClient()
                                      : net::HttpsClient(net::HttpsClientSettings{settings.ca_bundle});
  auto request = token_request(broker_id, settings.browser.origins, *api_key, *api_secret, *code, plan->redirect_uri);
  request.deadline = settings.time_limit;
  request.body_limit = settings.reply_cap;
  auto reply = co_await exchange(runtime, client, std::move(request));
  if (!reply) co_return std::unexpected(std::move(reply.error()));

  // Starts as refused; each branch below overwrites it or returns.
  std::expected<std::string, std::string> token = failure(kRefused);
  if (broker_id == "zerodha") {
    const auto* status = member(*reply, "status");
    // Zerodha requires status "success"; a success without "data" reports a missing identity.
    if (!status || *status != "success") co_return failure(kRefused);
    const auto* data = member(*reply, "data");
    if (!data) co_return failure(kNoIdentity);
    token = required_app_field(*data, "access_token");
  } else if (broker_id == "fyers") {
    const auto* status = member(*reply, "s");
    if (!status || *status != "ok") co_return failure(kRefused);
    token = required_app_field(*reply, "access_token");
  } else {
    // Upstox, and any other id, has its top-level access_token taken without a status check.
    token = required_app_field(*reply, "access_token");
  }
  if (!token) co_return std::unexpected(std::move(token.error()));

  // Checked after the exchange, which can take a while, against the values captured at login start
  // rather than at the run's start.
  const bool changed = attempt.cancelled() || host->account_generation.load() != login_generation ||
                       host->broker_epoch.load() != login_epoch;
  if (changed) {
    if (broker_id != "zerodha") co_return failure(kAccountChanged);
    std::string reason(kKiteChanged);
    auto retired = co_await retire_kite_token(runtime, *api_key, *token, reason, settings.kite);
    co_return std::unexpected(std::move(retired));
  }

  std::optional<std::string> account;
  if (broker_id == "fyers") {
    account = co_await fyers_account(runtime, client, settings, *api_key, *token);
  } else {
    account = credential_identity(broker_id, *reply);
  }
  // A missing identity counts as a mismatch; the comparison is exact and case-sensitive against
  // the trimmed expected account.
  if (!account || *account != expected) {
    if (broker_id != "zerodha") co_return failure(kDifferentAccount);
    std::string reason(kDifferentAccount);
    auto retired = co_await retire_kite_token(runtime, *api_key, *token, reason, settings.kite);
    co_return std::unexpected(std::move(retired));
  }

  // The credential shape depends on the broker: Zerodha keeps the api_key for later revocation,
  // Upstox keeps only the token, and the rest store the key as app_id.
  if (broker_id == "zerodha") co_return nlohmann::json{{"access_token", *token}, {"api_key", *api_key}};
  if (broker_id == "upstox") co_return nlohmann::json{{"access_token", *token}};
  co_return nlohmann::json{{"access_token", *token}, {"app_id", *api_key}};
}

}  // namespace corvane::brokers
