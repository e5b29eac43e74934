#pragma once
// Where the brokers' login pages and APIs are: https origins fixed when the
// program is built. In acceptance mode only, start-up may replace any of the
// four with a loopback address (CORVANE_ACCEPTANCE_BROKER_ORIGINS); the Kite
// developer-console host and the callback ports are never replaced.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::brokers {

struct BrokerOrigins {
  std::string kite_api;
  std::string kite_login;
  std::string upstox_api;
  std::string fyers_api;
  friend bool operator==(const BrokerOrigins&, const BrokerOrigins&) = default;
};

inline constexpr std::string_view kAcceptanceOriginsVariable = "CORVANE_ACCEPTANCE_BROKER_ORIGINS";
inline constexpr std::string_view kAcceptanceOriginsRefused = "Broker origins must be http://127.0.0.1 addresses.";

BrokerOrigins built_in_broker_origins();
std::string_view kite_console_host();

// The origins in force: the built-in ones, or those installed at start-up.
BrokerOrigins broker_origins();

// Reads the variable's text: a JSON object with any of "kite_api",
// "kite_login", "upstox_api", "fyers_api", each "http://127.0.0.1:<port>";
// anything else is refused with kAcceptanceOriginsRefused.
std::expected<BrokerOrigins, std::string> parse_acceptance_broker_origins(std::string_view text,
                                                                          const BrokerOrigins& base);

// Start-up, right after the acceptance configuration answered on: reads the
// variable once and installs what it names. With acceptance off it reads
// nothing. The error is the refusal text.
using VariableLookup = std::function<std::optional<std::string>(const char* name)>;
std::expected<void, std::string> install_acceptance_broker_origins(bool acceptance_on, const VariableLookup& lookup);

}  // namespace corvane::brokers
