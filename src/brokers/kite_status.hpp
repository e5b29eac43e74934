#pragma once
// The stored Kite session as the web interface sees it: a token is held, it
// was issued in the current Kite trading day, an account is pinned, and no
// Zerodha cleanup is pending. It only reads the vault, one entry at a time.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "brokers/kite_session_clock.hpp"

namespace corvane::brokers {

struct KiteStatus {
  bool connected = false;
  bool fresh = false;
  bool cleanup_pending = false;
  bool pinned = false;
  std::string expires_display;
};

// {"connected", "fresh", "cleanup_pending", "pinned", "expires_display"}.
nlohmann::json kite_status_json(const KiteStatus& status);

// Reads the cleanup intent (marker in `data_dir`, flag in the vault) and the
// Kite entries; the first failing read ends it with its text. Blocks on the
// keyring.
std::expected<KiteStatus, std::string> read_kite_status(const std::optional<std::filesystem::path>& data_dir,
                                                        const KiteClock& clock);

}  // namespace corvane::brokers
