/*
 * Classifies a marker path using lstat alone. A missing entry means absent, a directory or link is
 * an error, and any other entry type means present.
 */
#include "app/cleanup_marker_presence.hpp"

#include <sys/stat.h>

#include <cerrno>

namespace corvane {

std::expected<bool, std::string> cleanup_marker_present(const std::filesystem::path& marker) {
  struct stat info {};
  if (::lstat(marker.c_str(), &info) != 0) {
    // Only "no such entry" counts as absent; any other lstat error is reported as unreadable.
    if (errno == ENOENT) return false;
    return std::unexpected(std::string(kCleanupMarkerUnreadableText));
  }
  if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) {
    return std::unexpected(std::string(kCleanupMarkerNotRegularText));
  }
  return true;
}

}  // namespace corvane
