#pragma once
// Whether an all-Zerodha cleanup is unfinished: the marker file in the data
// directory, or the retire marker in the vault. While it is, the core must not
// be handed the Kite keys.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace corvane::secrets {

inline constexpr std::string_view kZerodhaCleanupMarkerFile = ".zerodha-cleanup-pending";
inline constexpr std::string_view kZerodhaRetireKey = "app/AUTH_ZERODHA_RETIRE_PENDING";
inline constexpr std::string_view kZerodhaRetireName = "AUTH_ZERODHA_RETIRE_PENDING";

// The marker (any entry but a directory or a link; those answer the marker's
// text) or the flag, whatever its value. Without a data directory only the
// flag counts; a failing vault read gives its text. Blocks on the keyring.
std::expected<bool, std::string> zerodha_cleanup_pending(const std::optional<std::filesystem::path>& data_dir);

}  // namespace corvane::secrets
