#pragma once
// The exchange of Kite's one-time request token for an access token: the
// checksum, the POST to Kite's "/session/token", and the reading of its reply
// envelope. The reply is read up to 262144 bytes; a peer that sends more gets
// the unreadable-reply text, never an unbounded buffer.
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "async/async_runtime.hpp"
#include "brokers/kite_revocation.hpp"

namespace corvane::brokers {

inline constexpr std::size_t kKiteExchangeReplyCap = 262144;
inline constexpr std::string_view kKiteUnreadableReply = "Kite returned an unreadable response.";
inline constexpr std::string_view kPasteJustTheToken =
    "Paste just the request_token= value from the browser address bar.";

// The session data of a successful exchange.
struct KiteTokenData {
  std::string access_token;
  std::string user_id;
};

// SHA-256 of the key, the request token and the secret joined without a
// separator, as 64 lower-case hex digits.
std::string kite_exchange_checksum(std::string_view api_key, std::string_view request_token,
                                   std::string_view api_secret);

// The verdict on a reply that arrived whole: its session data, the reply's
// "message" (even an empty one), "Kite returned HTTP <status>", or the
// unreadable-reply text for a body that is not the envelope (a repeated
// member included).
std::expected<KiteTokenData, std::string> read_kite_exchange_reply(int status, std::string_view body);

// POSTs api_key, request_token and checksum as a form to Kite's
// "/session/token" (no redirect is followed) and reads the reply as above. No
// reply at all is "Could not reach Kite: " and the client's text.
boost::asio::awaitable<std::expected<KiteTokenData, std::string>> post_kite_request_token(
    AsyncRuntime& runtime, KiteApi api, std::string api_key, std::string request_token, std::string api_secret);

// A request token pasted by the user, trimmed of white space: 1 to 128 ASCII
// letters, digits, "_" or "-", or kPasteJustTheToken.
std::expected<std::string, std::string> check_pasted_request_token(std::string_view pasted);

}  // namespace corvane::brokers
