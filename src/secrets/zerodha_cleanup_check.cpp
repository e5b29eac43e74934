#include "secrets/zerodha_cleanup_check.hpp"

#include "secrets/transaction.hpp"

namespace corvane::secrets {

std::expected<bool, std::string> zerodha_cleanup_pending(const std::optional<std::filesystem::path>& data_dir) {
  if (data_dir) {
    std::error_code ignored;
    const auto marker = std::filesystem::symlink_status(*data_dir / kZerodhaCleanupMarkerFile, ignored);
    if (marker.type() != std::filesystem::file_type::not_found && marker.type() != std::filesystem::file_type::none) {
      return true;
    }
  }
  auto stored = vault_get_locked(kZerodhaRetireKey);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return stored->has_value();
}

}  // namespace corvane::secrets
