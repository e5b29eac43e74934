#pragma once
// The all-Zerodha cleanup every Zerodha disconnect runs. It records the intent
// durably first (marker file, then vault flag), revokes every Kite session the
// host knows of within a deadline, tells the core to forget its Zerodha
// connections, and only when all of that is confirmed removes the records, the
// Kite vault keys and, last, the intent. Any interruption leaves the intent,
// so Zerodha logins stay refused and the next Disconnect resumes.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "brokers/kite_revocation.hpp"

namespace corvane::brokers {

inline constexpr std::string_view kRestartCoreForCleanup = "Restart the core, then retry broker cleanup.";
inline constexpr std::string_view kCannotInventoryConnections = "Cannot inventory broker connections.";
inline constexpr std::string_view kBrokerInventoryUnreadable = "The broker inventory could not be read.";
inline constexpr std::string_view kRecordNotRemoved =
    "Zerodha sessions were revoked, but a local record could not be removed. Retry Disconnect.";

// "Zerodha cleanup is incomplete (N unconfirmed remote sessions[, core cleanup
// also failed]). Credentials are retained only for retry; use Disconnect again."
std::string incomplete_cleanup_text(std::size_t unconfirmed, bool core_failed);

// The five Kite entries of the vault's portfolio scope, each also with its
// paused twin, then the cleanup flag: removed in one vault transaction.
std::expected<void, std::string> remove_kite_vault_keys();

struct BrokerCleanupSettings {
  KiteApi kite;  // its time_limit caps each revocation
  std::chrono::milliseconds revocation_window{60000};
  std::chrono::milliseconds core_step_window{30000};
  // The clock of the revocation deadline; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
  // Told each step as it completes ("intent-marker", "revoked 3", ...); empty in the program.
  std::function<void(std::string_view point)> observe;
  // Where the marker lives; empty: the application's data directory.
  std::optional<std::filesystem::path> data_directory;
};

// Callers hold the host command lock. No default for the settings: a
// temporary argument inside co_await is destroyed twice by g++ 12.
boost::asio::awaitable<std::expected<void, std::string>> run_broker_cleanup(AppHandle app,
                                                                            BrokerCleanupSettings settings);

}  // namespace corvane::brokers
