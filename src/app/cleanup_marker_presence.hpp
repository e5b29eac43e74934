#pragma once
// Whether a cleanup marker file is in place. Only presence means anything, and
// it is decided from the path's own metadata (lstat), so nothing is opened and
// nothing can hang. Shared by the account's markers and the Zerodha cleanup's.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view kCleanupMarkerUnreadableText = "Account cleanup marker is unreadable.";
inline constexpr std::string_view kCleanupMarkerNotRegularText = "Account cleanup marker is not a regular file.";

// Absent, present (any non-directory, non-link entry: a FIFO or socket too), or
// the unreadable / not-a-regular-file text.
std::expected<bool, std::string> cleanup_marker_present(const std::filesystem::path& marker);

}  // namespace corvane
