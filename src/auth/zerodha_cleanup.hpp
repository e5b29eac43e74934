#pragma once
// Whether an all-Zerodha cleanup is unfinished: while it is, the research core
// must not hold the Kite keys.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::auth {

inline constexpr std::string_view kZerodhaCleanupMarker = ".zerodha-cleanup-pending";
inline constexpr std::string_view kZerodhaRetirePendingKey = "app/AUTH_ZERODHA_RETIRE_PENDING";

// True when the marker file is in the data directory (when one is given) or the
// vault key exists; a failing vault read gives its text.
std::expected<bool, std::string> zerodha_cleanup_pending(const std::optional<std::filesystem::path>& data_dir);

}  // namespace corvane::auth
