#pragma once
// The two marker files that record an unfinished sign-out on disk, directly in
// the data directory. Only their presence means anything. Presence is decided
// from the path's own metadata, so nothing is opened and nothing can hang.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/cleanup_marker_presence.hpp"

namespace corvane::auth {

inline constexpr std::string_view kPendingMarkerName = ".account-cleanup-pending";
inline constexpr std::string_view kTokenRequiredMarkerName = ".account-cleanup-token-required";
// The 27 bytes every marker holds.
inline constexpr std::string_view kMarkerContent = "account-cleanup-pending-v1\n";

std::filesystem::path account_cleanup_marker_path();
std::filesystem::path token_required_marker_path();

// Absent, present (any non-directory, non-link entry: a FIFO or socket too), or
// the unreadable / not-a-regular-file text.
using corvane::cleanup_marker_present;

// Creates the marker unless one is there already, durably: the file and its
// directory are flushed before success is answered.
std::expected<void, std::string> write_account_cleanup_marker(const std::filesystem::path& marker);

// A missing marker counts as removed.
std::expected<void, std::string> remove_account_cleanup_marker(const std::filesystem::path& marker);

}  // namespace corvane::auth
