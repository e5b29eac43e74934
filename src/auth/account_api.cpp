#include "auth/account_api.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "app/acceptance_config.hpp"
#include "auth/account_texts.hpp"
#include "json/bounded_json.hpp"
#include "url/url.hpp"

#ifndef CORVANE_ACCOUNT_API_BASE
#error "CORVANE_ACCOUNT_API_BASE must be defined by the build"
#endif

namespace corvane::auth {
namespace {

constexpr std::string_view kLoopbackPrefix = "http://127.0.0.1:";
constexpr const char* kCaBundle = "/etc/ssl/certs/ca-certificates.crt";

struct BaseOverride {
  std::shared_mutex mutex;
  std::optional<std::string> base;
};

BaseOverride& base_override() {
  static BaseOverride instance;
  return instance;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct BodySink {
  std::string bytes;
  std::size_t cap = 0;
  bool overflowed = false;
};

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t length = size * count;
  if (sink->bytes.size() + length > sink->cap) {
    sink->overflowed = true;
    return 0;  // ends the transfer; the status already read is kept
  }
  sink->bytes.append(data, length);
  return length;
}

nlohmann::json parse_body(const BodySink& sink, bool complete) {
  if (!complete || sink.overflowed || sink.bytes.empty()) return nullptr;
  auto parsed = corvane::json::parse_bounded(sink.bytes);
  return parsed ? std::move(*parsed) : nlohmann::json(nullptr);
}

}  // namespace

AccountHttpConfig account_http_client() { return AccountHttpConfig{}; }

std::string_view built_in_account_api_base() { return CORVANE_ACCOUNT_API_BASE; }

std::string account_api_base() {
  auto& slot = base_override();
  std::shared_lock lock(slot.mutex);
  if (slot.base) return *slot.base;
  return std::string(built_in_account_api_base());
}

bool is_loopback_http_base(std::string_view base) {
  if (!base.starts_with(kLoopbackPrefix)) return false;
  const auto port_text = base.substr(kLoopbackPrefix.size());
  if (port_text.empty() || port_text.size() > 5 || port_text.front() == '0') return false;
  unsigned port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  return error == std::errc() && end == port_text.data() + port_text.size() && port >= 1 && port <= 65535;
}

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
  if (!config || !config->has_value() || !(*config)->account_api_base) return {};
  return set_account_api_base_override(*(*config)->account_api_base);
}

AccountPostResult post_json_blocking(const std::string& url, const std::string& body_text,
                                     const AccountHttpConfig& config) {
  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const char* header : {"Content-Type: application/json", "Expect:"}) {
    auto* extended = curl_slist_append(headers.get(), header);
    if (!extended) return std::unexpected(std::string(curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    (void)headers.release();
    headers.reset(extended);
  }
  BodySink sink{.bytes = {}, .cap = config.body_cap, .overflowed = false};
  CURL* h = easy.get();
  // Plain http only to a loopback listener (the acceptance stub), never through a proxy.
  const auto parsed = url::parse(url);
  const bool loopback = parsed && parsed->protocol() == "http:" && parsed->hostname() == "127.0.0.1" &&
                        parsed->username().empty() && parsed->password().empty();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, loopback ? "http" : "https");
  if (loopback) curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(config.total_limit.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CAINFO, kCaBundle);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_text.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body_text.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

  const CURLcode result = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status <= 0 || status > 65535) return std::unexpected(std::string(kUnreachableText));
  return AccountReply{static_cast<std::uint16_t>(status), parse_body(sink, result == CURLE_OK)};
}

boost::asio::awaitable<AccountPostResult> AccountApi::post_text(AsyncRuntime& runtime, std::string_view path,
                                                                std::string body_text) const {
  std::string url = base() + std::string(path);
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
  std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto result = co_await post_text(runtime, path, std::move(text));
  co_return result;
}

}  // namespace corvane::auth
