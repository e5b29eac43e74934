#pragma once
// The profile check of a Kite session: Kite names the account the API key and
// access token belong to, or refuses them.
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "async/async_runtime.hpp"
#include "brokers/kite_revocation.hpp"

namespace corvane::brokers {

inline constexpr std::size_t kKiteProfileReplyCap = 65536;
inline constexpr std::string_view kKiteSessionRejected = "Kite rejected today's session during verification.";
inline constexpr std::string_view kKiteProfileUnreadable = "Could not read Kite verification.";
inline constexpr std::string_view kKiteProfileInvalid = "Invalid Kite verification response.";
inline constexpr std::string_view kKiteIdentityUnconfirmed = "Kite did not confirm the account identity.";

// verify_kite_session: GET /user/profile; the account id as Kite wrote it, or the text.
boost::asio::awaitable<std::expected<std::string, std::string>> verify_kite_session(AsyncRuntime& runtime,
                                                                                   std::string api_key,
                                                                                   std::string access_token,
                                                                                   KiteApi api);

// The account id of a 200 reply that arrived whole, or the text.
std::expected<std::string, std::string> kite_profile_account(std::string_view body);

}  // namespace corvane::brokers
