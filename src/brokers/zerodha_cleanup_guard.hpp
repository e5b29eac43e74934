#pragma once
// The refusal every Zerodha login meets while an all-Zerodha cleanup is
// unfinished (its marker in the data directory or its flag in the vault). A
// login checks it before it collects credentials or opens anything.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kZerodhaDisconnectIncomplete =
    "Zerodha disconnect is incomplete. Retry Disconnect before connecting again.";

// Nothing, the refusal above, or the text of the pending check (a marker that
// is a directory or a link, a vault that cannot be read). Blocks on the keyring.
std::expected<void, std::string> check_no_zerodha_cleanup(const std::optional<std::filesystem::path>& data_dir);

// The same for the application's data directory, on the blocking pool.
boost::asio::awaitable<std::expected<void, std::string>> guard_no_zerodha_cleanup(AppHandle app);

}  // namespace corvane::brokers
