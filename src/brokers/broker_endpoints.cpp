/*
 * Holds the broker origins in one process-wide slot. The slot is empty until
 * install_acceptance_broker_origins fills it, and broker_origins falls back to the origins
 * compiled in from build macros; the build fails if any macro is missing. Readers take a shared
 * lock and get a copy. Installation parses fully before taking the exclusive lock, so a refused
 * variable leaves the slot unchanged.
 */
#include "brokers/broker_endpoints.hpp"

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "auth/account_api.hpp"
#include "json/bounded_json.hpp"

#if !defined(CORVANE_KITE_API_ORIGIN) || !defined(CORVANE_KITE_LOGIN_ORIGIN) || \
    !defined(CORVANE_KITE_CONSOLE_HOST) || !defined(CORVANE_UPSTOX_API_ORIGIN) || !defined(CORVANE_FYERS_API_ORIGIN)
#error "the broker origins must be defined by the build (cmake/broker_endpoints.cmake)"
#endif

namespace corvane::brokers {
namespace {

struct InstalledOrigins {
  std::shared_mutex mutex;
  std::optional<BrokerOrigins> origins;
};

// A function-local static, initialised on first use and shared by every caller.
InstalledOrigins& installed() {
  static InstalledOrigins slot;
  return slot;
}

}  // namespace

BrokerOrigins built_in_broker_origins() {
  return {CORVANE_KITE_API_ORIGIN, CORVANE_KITE_LOGIN_ORIGIN, CORVANE_UPSTOX_API_ORIGIN, CORVANE_FYERS_API_ORIGIN};
}

std::string_view kite_console_host() { return CORVANE_KITE_CONSOLE_HOST; }

BrokerOrigins broker_origins() {
  auto& slot = installed();
  std::shared_lock lock(slot.mutex);
  // Returns a copy, so the lock is released before callers use the origins.
  return slot.origins ? *slot.origins : built_in_broker_origins();
}

std::expected<BrokerOrigins, std::string> parse_acceptance_broker_origins(std::string_view text,
                                                                          const BrokerOrigins& base) {
  const auto refused = std::unexpected(std::string(kAcceptanceOriginsRefused));
  const auto parsed = json::parse_bounded(text);
  if (!parsed || !parsed->is_object()) return refused;
  BrokerOrigins origins = base;
  for (const auto& [key, value] : parsed->items()) {
    // The value is checked before the key, so an unknown key with a bad value gets the same
    // refusal text.
    if (!value.is_string() || !auth::is_loopback_http_base(value.get_ref<const std::string&>())) return refused;
    const auto& origin = value.get_ref<const std::string&>();
    if (key == "kite_api") origins.kite_api = origin;
    else if (key == "kite_login") origins.kite_login = origin;
    else if (key == "upstox_api") origins.upstox_api = origin;
    else if (key == "fyers_api") origins.fyers_api = origin;
    else return refused;
  }
  return origins;
}

std::expected<void, std::string> install_acceptance_broker_origins(bool acceptance_on, const VariableLookup& lookup) {
  if (!acceptance_on) return {};
  const auto text = lookup(kAcceptanceOriginsVariable.data());
  // An unset variable installs nothing and the built-in origins stay in force.
  if (!text) return {};
  const auto built_in = built_in_broker_origins();
  auto origins = parse_acceptance_broker_origins(*text, built_in);
  if (!origins) return std::unexpected(origins.error());
  auto& slot = installed();
  std::unique_lock lock(slot.mutex);
  slot.origins = std::move(*origins);
  return {};
}

}  // namespace corvane::brokers
