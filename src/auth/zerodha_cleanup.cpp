/*
 * Reports an unfinished cleanup from either a marker file in the data directory or a vault key,
 * checking the file first.
 */
#include "auth/zerodha_cleanup.hpp"

#include "secrets/transaction.hpp"

namespace corvane::auth {

std::expected<bool, std::string> zerodha_cleanup_pending(const std::optional<std::filesystem::path>& data_dir) {
  if (data_dir) {
    std::error_code ignored;
    // symlink_status does not follow links, and its error code is ignored. A dangling link counts
    // as present; a path that cannot be examined gives none and counts as absent.
    const auto kind = std::filesystem::symlink_status(*data_dir / kZerodhaCleanupMarker, ignored).type();
    if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::none) return true;
  }
  auto value = secrets::vault_get_locked(kZerodhaRetirePendingKey);
  if (!value) return std::unexpected(value.error());
  return value->has_value();
}

}  // namespace corvane::auth
