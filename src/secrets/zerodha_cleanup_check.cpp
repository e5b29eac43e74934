#include "secrets/zerodha_cleanup_check.hpp"

#include "app/cleanup_marker_presence.hpp"
#include "secrets/transaction.hpp"

namespace corvane::secrets {

std::expected<bool, std::string> zerodha_cleanup_pending(const std::optional<std::filesystem::path>& data_dir) {
  bool marker = false;
  if (data_dir) {
    auto present = cleanup_marker_present(*data_dir / kZerodhaCleanupMarkerFile);
    if (!present) return std::unexpected(std::move(present.error()));
    marker = *present;
  }
  // Read even when the marker is there: a vault that cannot be read is an answer of its own.
  auto stored = vault_get_locked(kZerodhaRetireKey);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return marker || stored->has_value();
}

}  // namespace corvane::secrets
