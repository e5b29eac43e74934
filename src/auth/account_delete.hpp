#pragma once
// Deleting the account at the service, then the local session, then stopping
// everything that could still act for it.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include "app/app.hpp"

namespace corvane::auth {

inline constexpr std::string_view kNotSignedInText = "Not signed in.";
inline constexpr std::string_view kDeleteSessionExpiredText = "Your session expired. Sign in again, then delete.";
inline constexpr std::string_view kDeleteIncompleteText = "Account deletion didn't complete. You are still signed in.";
inline constexpr std::string_view kDeletedLocalLeftText =
    "The server account was deleted. Remove the saved session by signing out again.";

boost::asio::awaitable<std::expected<void, std::string>> delete_account(AppHandle app);

}  // namespace corvane::auth
