/*
 * Sends JSON POSTs to the account service and decides which base address they go to. The base is
 * the build-time constant unless a process-wide override slot holds one; only
 * set_account_api_base_override writes that slot, and only in acceptance mode with a loopback http
 * address. post turns the JSON into text, post_text runs post_json_blocking on the blocking pool
 * through run_blocking, and post_json_blocking turns the HTTP client's outcome into a status with
 * a parsed body or an error text.
 */
#include "auth/account_api.hpp"

#include <charconv>
#include <mutex>
#include <shared_mutex>

#include "app/acceptance_config.hpp"
#include "auth/account_texts.hpp"
#include "json/bounded_json.hpp"
#include "net/https_client.hpp"
#include "url/url.hpp"

#ifndef CORVANE_ACCOUNT_API_BASE
#error "CORVANE_ACCOUNT_API_BASE must be defined by the build"
#endif

namespace corvane::auth {
namespace {

constexpr std::string_view kLoopbackPrefix = "http://127.0.0.1:";

// An empty base means no override is set; readers take the mutex shared and the setter takes it
// exclusively.
struct BaseOverride {
  std::shared_mutex mutex;
  std::optional<std::string> base;
};

// As a function-local static it is built once, on first use, with thread-safe initialisation.
BaseOverride& base_override() {
  static BaseOverride instance;
  return instance;
}

// An empty text and a text that parse_bounded rejects both become JSON null, so a caller cannot
// tell them apart.
nlohmann::json parse_body(const std::string& text) {
  if (text.empty()) return nullptr;
  auto parsed = corvane::json::parse_bounded(text);
  return parsed ? std::move(*parsed) : nlohmann::json(nullptr);
}

}  // namespace

// A default-built config: a 15000 ms total limit and a 1 MiB body cap.
AccountHttpConfig account_http_client() { return AccountHttpConfig{}; }

std::string_view built_in_account_api_base() { return CORVANE_ACCOUNT_API_BASE; }

// The string is copied while the shared lock is held, so the caller's copy stays valid after a
// later override replaces the slot.
std::string account_api_base() {
  auto& slot = base_override();
  std::shared_lock lock(slot.mutex);
  if (slot.base) return *slot.base;
  return std::string(built_in_account_api_base());
}

bool is_loopback_http_base(std::string_view base) {
  if (!base.starts_with(kLoopbackPrefix)) return false;
  const auto port_text = base.substr(kLoopbackPrefix.size());
  // More than five digits is refused before parsing; the leading-zero test also rules out port 0.
  if (port_text.empty() || port_text.size() > 5 || port_text.front() == '0') return false;
  unsigned port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  return error == std::errc() && end == port_text.data() + port_text.size() && port >= 1 && port <= 65535;
}

// The acceptance check comes before the address check, so outside acceptance mode every address
// gets the same refusal.
std::expected<void, std::string> set_account_api_base_override(std::string base) {
  const auto& config = acceptance::acceptance_config();
  if (!config || !config->has_value()) {
    return std::unexpected(std::string("The account service address can only be replaced in acceptance mode."));
  }
  if (!is_loopback_http_base(base)) {
    return std::unexpected(std::string("The acceptance account service must listen on http://127.0.0.1:<port>."));
  }
  auto& slot = base_override();
  std::unique_lock lock(slot.mutex);
  slot.base = std::move(base);
  return {};
}

std::expected<void, std::string> install_acceptance_account_base() {
  const auto& config = acceptance::acceptance_config();
  // Success with nothing done when no acceptance base is configured; otherwise the setter's own
  // checks and errors apply.
  if (!config || !config->has_value() || !(*config)->account_api_base) return {};
  return set_account_api_base_override(*(*config)->account_api_base);
}

AccountPostResult post_json_blocking(const std::string& url, const std::string& body_text,
                                     const AccountHttpConfig& config) {
  // Plain http only to the acceptance stub's loopback address; the client refuses it elsewhere.
  const auto parsed = url::parse(url);
  // The refusal applies only when the URL parses; an unparsable URL goes on to the client. A
  // refused address gets the same text as an unreachable server.
  if (parsed && parsed->scheme() == "http" && parsed->hostname() != "127.0.0.1") {
    return std::unexpected(std::string(kUnreachableText));
  }
  net::HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = body_text;
  request.deadline = config.total_limit;
  request.body_limit = config.body_cap;
  // The client is created on the blocking-pool thread that runs this call.
  const net::HttpsClient client;  // one per call, as the service's client is built per request
  auto reply = client.send(request);
  // Any status that arrives counts as a reply here, 4xx and 5xx included; judging it is left to
  // the caller.
  if (reply) return AccountReply{reply->status, parse_body(reply->body)};
  const net::HttpError& failure = reply.error();
  // Setup failures pass on the client's own text instead of the generic unreachable text.
  if (failure.kind == net::HttpErrorKind::Setup) return std::unexpected(failure.text);
  if (failure.status == 0) return std::unexpected(std::string(kUnreachableText));
  // The status arrived, then the body failed: the caller still judges the status.
  return AccountReply{failure.status, nullptr};
}

boost::asio::awaitable<AccountPostResult> AccountApi::post_text(AsyncRuntime& runtime, std::string_view path,
                                                                std::string body_text) const {
  // The base is read once, when the call starts; an override set later does not change this
  // request.
  std::string url = base() + std::string(path);
  // The lambda owns copies of the URL, body and config because it runs on another thread after
  // this coroutine has suspended.
  AccountHttpConfig config = config_;
  // Named: g++ 12 destroys a temporary argument of a co_await twice.
  auto post = [url = std::move(url), body = std::move(body_text), config] {
    return post_json_blocking(url, body, config);
  };
  auto result = co_await run_blocking(runtime, std::move(post));
  co_return result;
}

boost::asio::awaitable<AccountPostResult> AccountApi::post(AsyncRuntime& runtime, std::string_view path,
                                                           nlohmann::json body) const {
  // Compact output with no indent; replace puts a replacement character in place of invalid UTF-8
  // instead of throwing.
  std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // path is read inside post_text before its first suspension, so it has to stay valid until this
  // co_await has started.
  auto result = co_await post_text(runtime, path, std::move(text));
  co_return result;
}

}  // namespace corvane::auth
