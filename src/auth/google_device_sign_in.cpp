/*
 * Runs Google sign-in through the account service's device flow, built on a loopback attempt. The
 * loopback start yields an authorization address whose query supplies the state, challenge, nonce
 * and redirect address, and these are posted to the device start endpoint. The reply's codes start
 * a detached poller, and the page gets the user code, verification address and effective expiry.
 * The poller hands any returned callback address to the same completion used for a pasted address.
 */
#include "auth/google_device_sign_in.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

#include "async/async_runtime.hpp"
#include "auth/account_context.hpp"
#include "auth/account_texts.hpp"
#include "auth/google_attempt.hpp"
#include "auth/google_sign_in.hpp"
#include "auth/sign_in_attempts.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace corvane::auth {
namespace {

constexpr std::string_view kCodeExpiredReason = "the code expired. Start again.";

// A non-negative JSON integer (not a fraction, not a text), else nothing.
std::optional<std::int64_t> whole_seconds(const nlohmann::json& answer, const char* key) {
  if (!answer.is_object() || !answer.contains(key)) return std::nullopt;
  const auto& value = answer[key];
  // Unsigned values are capped at 2^30 before narrowing, so 5000000000 becomes 1073741824 instead
  // of wrapping. Negative integers and fractions give nothing.
  if (value.is_number_unsigned()) return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), 1u << 30));
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::int64_t>();
  return std::nullopt;
}

std::string text_field(const nlohmann::json& answer, const char* key) {
  if (!answer.is_object() || !answer.contains(key) || !answer[key].is_string()) return {};
  return answer[key].get<std::string>();
}

// Only the first pair with the key counts, and a missing key gives an empty text.
std::string first_value(const url::FormPairs& pairs, std::string_view key) {
  for (const auto& [name, value] : pairs) {
    if (name == key) return value;
  }
  return {};
}

struct PollTask {
  AppHandle app;
  std::string state;
  std::string device_code;
  std::int64_t expiry_seconds;
  std::int64_t interval_seconds;
};

// This is checked under the pending lock each round, so the poller stops once another path has
// taken or cancelled the attempt.
boost::asio::awaitable<bool> still_pending(HostState& host, const std::string& state) {
  auto pending = co_await host.pending_sign_ins.lock.lock();
  co_return host.pending_sign_ins.by_state.contains(state);
}

// The attempt is failed only if it is still stored, and an expired one gets the timed-out text
// instead of the given detail.
boost::asio::awaitable<void> fail_if_pending(HostState& host, const std::string& state, std::string detail) {
  auto taken = co_await take_sign_in_attempt(host, state);
  if (taken.outcome == TakeOutcome::None) co_return;
  if (taken.outcome == TakeOutcome::Expired) detail = std::string(kGooglePrefix) + std::string(kGoogleTimedOutReason);
  co_await fail_sign_in(host, std::move(detail), taken.attempt.attempt_generation);
}

boost::asio::awaitable<void> poll_device_sign_in(PollTask task) {
  HostState& host = host_state(task.app);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(task.expiry_seconds);
  // A round that starts before the deadline still runs fully. A zero expiry means no rounds at
  // all, and reaching the deadline ends polling without any report.
  while (std::chrono::steady_clock::now() < deadline) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::seconds(task.interval_seconds));
    boost::system::error_code ignored;
    co_await timer.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
    if (!co_await still_pending(host, task.state)) co_return;
    // Named: g++ 12 mishandles literal and braced temporaries inside a co_await.
    nlohmann::json body = {{"device_code", task.device_code}};
    const std::string_view path = "/v1/auth/device/poll";
    const auto result = co_await post_account_api(task.app, path, std::move(body));
    // A transport failure is not final; the next round tries again.
    if (!result) continue;
    // A 404 is treated as an expired code and ends polling.
    if (result->status == 404) {
      std::string detail = std::string(kGooglePrefix) + std::string(kCodeExpiredReason);
      co_await fail_if_pending(host, task.state, std::move(detail));
      co_return;
    }
    const auto& answer = result->body;
    // Any other status, or a reply without a text address, means not yet, so polling continues.
    if (result->status != 200 || !answer.is_object() || !answer.contains("address") || !answer["address"].is_string()) {
      continue;
    }
    std::string address = answer["address"].get<std::string>();
    // A failed completion is reported only if the attempt is still pending, and polling stops here
    // either way.
    auto completed = co_await complete_from_callback_address(task.app, std::move(address));
    if (!completed) {
      std::string detail = std::string(kGooglePrefix) + completed.error();
      co_await fail_if_pending(host, task.state, std::move(detail));
    }
    co_return;
  }
}

}  // namespace

// A missing or unreadable expires_in counts as 600, and anything above 600 is cut to it: 1800
// gives 600, while 300 stays 300.
std::int64_t effective_device_expiry(const nlohmann::json& answer) {
  return std::min<std::int64_t>(whole_seconds(answer, "expires_in").value_or(600), 600);
}

// A missing value means 5, and the result is held between 2 and 30: 1 gives 2, and 60 gives 30.
std::int64_t effective_device_interval(const nlohmann::json& answer) {
  return std::clamp<std::int64_t>(whole_seconds(answer, "interval").value_or(5), 2, 30);
}

boost::asio::awaitable<std::expected<PageJson, std::string>> start_google_device_sign_in(
    AppHandle app, std::chrono::milliseconds time_limit) {
  HostState& host = host_state(app);
  auto started = co_await start_google_loopback_sign_in(app, time_limit);
  if (!started) co_return std::unexpected(started.error());

  // An address that does not parse, or has no query, gives empty fields, and these are posted as
  // they are.
  const auto authorization = url::parse(*started);
  const auto pairs = authorization && authorization->query() ? url::parse_form(*authorization->query()) : url::FormPairs{};
  const std::string state = first_value(pairs, "state");
  // Ascending key order, which is also the order the service expects.
  const nlohmann::json body = {{"code_challenge", first_value(pairs, "code_challenge")},
                               {"nonce", first_value(pairs, "nonce")},
                               {"redirect_uri", first_value(pairs, "redirect_uri")},
                               {"state", state}};
  const std::string_view path = "/v1/auth/device/start";
  const auto result = co_await post_account_api(app, path, body);
  // Each failure from here on calls cancel_pending_sign_ins before returning its error text.
  if (!result) {
    co_await cancel_pending_sign_ins(host);
    co_return std::unexpected(result.error());
  }
  if (result->status != 200) {
    co_await cancel_pending_sign_ins(host);
    co_return std::unexpected(http_status_text(result->status));
  }
  const std::string device_code = text_field(result->body, "device_code");
  const std::string user_code = text_field(result->body, "user_code");
  if (device_code.empty() || user_code.empty()) {
    co_await cancel_pending_sign_ins(host);
    co_return std::unexpected(std::string(kUnreadableResponseText));
  }
  const auto expiry = effective_device_expiry(result->body);
  const auto interval = effective_device_interval(result->body);
  // The poller is started detached, so this call answers the page at once while polling goes on.
  spawn_detached(app->runtime(), poll_device_sign_in(PollTask{app, state, device_code, expiry, interval}));

  PageJson answer;
  answer["user_code"] = user_code;
  answer["verification_uri"] = text_field(result->body, "verification_uri");
  answer["expires_in"] = expiry;
  co_return answer;
}

}  // namespace corvane::auth
