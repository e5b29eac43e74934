#pragma once
// The client for the vendor's account service: JSON POSTs that never follow a
// redirect, with a total time limit per request that covers reading the body,
// and a bounded reply. The base address is built in (https); only the
// acceptance mode may replace it, and only with a loopback address.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "async/async_runtime.hpp"

namespace corvane::auth {

// The HTTP settings every account-service request uses.
struct AccountHttpConfig {
  std::chrono::milliseconds total_limit{15000};  // from sending until the body is read
  std::size_t body_cap = 1024 * 1024;           // a longer body reads as null
};

AccountHttpConfig account_http_client();

// The built-in https origin, fixed when the program is built.
std::string_view built_in_account_api_base();

// The override when one is set, else the built-in base.
std::string account_api_base();

// Accepted only while the acceptance mode is on, and only as
// "http://127.0.0.1:<port>"; it replaces any earlier override.
std::expected<void, std::string> set_account_api_base_override(std::string base);

// In acceptance mode with an account service base in its configuration, installs
// that base as the override (the same checks apply); otherwise does nothing.
std::expected<void, std::string> install_acceptance_account_base();

// Whether the text is "http://127.0.0.1:<port>" with a port in 1..65535.
bool is_loopback_http_base(std::string_view base);

struct AccountReply {
  std::uint16_t status = 0;
  nlohmann::json body;  // null when the body was empty, not JSON, cut short or too long
};

using AccountPostResult = std::expected<AccountReply, std::string>;

// One blocking POST of a JSON text. "The account server could not be reached."
// when no status arrived; a failure after the status keeps it with a null body.
AccountPostResult post_json_blocking(const std::string& url, const std::string& body_text,
                                     const AccountHttpConfig& config);

// The account service as the host's account code reaches it. The program's
// instance follows account_api_base on every call; tests construct one on a
// stub's address and a shorter limit.
class AccountApi {
 public:
  AccountApi() = default;
  AccountApi(std::string fixed_base, AccountHttpConfig config) : fixed_base_(std::move(fixed_base)), config_(config) {}

  std::string base() const { return fixed_base_ ? *fixed_base_ : account_api_base(); }
  const AccountHttpConfig& config() const { return config_; }

  // POSTs the body text to base + path on the blocking pool. Paths are literals.
  boost::asio::awaitable<AccountPostResult> post_text(AsyncRuntime& runtime, std::string_view path,
                                                      std::string body_text) const;
  // post_account_api: the body written with its members in ascending key order.
  boost::asio::awaitable<AccountPostResult> post(AsyncRuntime& runtime, std::string_view path,
                                                 nlohmann::json body) const;

 private:
  std::optional<std::string> fixed_base_;
  AccountHttpConfig config_ = account_http_client();
};

}  // namespace corvane::auth
