#pragma once
// The host's HTTP/1.1 client for the research core. It speaks only to 127.0.0.1,
// proves that the peer of each connection is the core process before writing a
// byte, sends one request with the control token, reads one bounded reply, and
// retries transient failures under one deadline.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/core_record.hpp"  // CoreConnection
#include "core/loopback/exchange_abort.hpp"
#include "core/loopback/loopback_types.hpp"
#include "url/url.hpp"

namespace corvane::core {

struct LoopbackRequest {
  std::chrono::nanoseconds deadline{};  // for the whole exchange, counted from its start
  std::string method;                   // "GET", "POST", "PUT" or "DELETE", upper case
  url::Url request_url;                 // only its path and query are sent; the rest is checked
  CoreConnection connection;
  std::optional<nlohmann::json> body;   // sent as compact JSON; absent means an empty body
  std::uint64_t max_reply = kMaxCoreBodyBytes;  // never more than 64 MiB, whatever is asked
  // Set: aborting it closes the exchange's socket, cuts a wait short and ends the
  // exchange with kExchangeAbortedText, without a retry. Its executor must be the
  // strand the exchange runs on. Absent: the exchange makes its own.
  std::shared_ptr<ExchangeAbort> abort;
};

inline constexpr std::string_view kExchangeAbortedText = "The core request was abandoned.";

// The reply, or the user-facing sentence of the failure that ended the exchange.
// Dropping the pending operation abandons it and closes its connection. Runs in
// place on a strand (its deadline ends it from a handler on that strand); called
// from elsewhere it moves to a strand of its own.
// Pass a named request (std::move it in): g++ 12 destroys a braced temporary
// argument of a coroutine call inside co_await twice.
boost::asio::awaitable<std::expected<CoreReply, std::string>> send_core_request(LoopbackRequest request);

// The request target ("/path?query") of a valid request, or nullopt when the request
// must never be sent ("Invalid trusted core request.").
std::optional<std::string> trusted_request_target(const LoopbackRequest& request);

}  // namespace corvane::core
