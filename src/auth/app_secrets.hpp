#pragma once
// The app-scope vault entries that hold the account session and its cleanup
// state. Only the eight names of the app key table may be written or deleted;
// each change is one vault transaction.
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/vault_error.hpp"

namespace corvane::auth {

inline constexpr std::string_view kSessionToken = "AUTH_SESSION_TOKEN";
inline constexpr std::string_view kEmail = "AUTH_EMAIL";
inline constexpr std::string_view kProvider = "AUTH_PROVIDER";
inline constexpr std::string_view kSince = "AUTH_SINCE";
inline constexpr std::string_view kSignoutPending = "AUTH_SIGNOUT_PENDING";
inline constexpr std::string_view kRevokeToken = "AUTH_REVOKE_TOKEN";

inline constexpr std::array<std::string_view, 8> kAppKeyTable = {
    kSessionToken, kEmail, kProvider, kSince, kSignoutPending, kRevokeToken,
    "AUTH_ZERODHA_RETIRE_PENDING", "KITE_PINNED_USER_ID"};

// Always removed together, in this order.
inline constexpr std::array<std::string_view, 4> kSessionEntries = {kSessionToken, kEmail, kProvider, kSince};

// The stored text, absent, or the vault's text.
std::expected<std::optional<std::string>, std::string> read_app_secret(std::string_view name);

// AUTH_SESSION_TOKEN, with a stored empty text read as absent.
std::expected<std::optional<std::string>, std::string> read_session_token();

std::expected<void, secrets::VaultError> store_app_secret(std::string_view name, std::string_view value);
std::expected<void, std::string> set_app_secret(std::string_view name, std::string_view value);
// Deleting an absent entry succeeds.
std::expected<void, std::string> delete_app_secret(std::string_view name);

// Deletes every name, in order, and answers one "{name}: {error}" line per failure.
std::vector<std::string> collect_name_value_lines(std::span<const std::string_view> names);

std::string join_lines(const std::vector<std::string>& lines);

}  // namespace corvane::auth
