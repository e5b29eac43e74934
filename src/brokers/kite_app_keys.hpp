#pragma once
// The developer app of the Kite connection as the vault holds it: the API key
// and its secret, both exactly as stored (neither is trimmed).
#include <expected>
#include <string>
#include <string_view>

namespace corvane::brokers {

inline constexpr std::string_view kKiteApiKeyMissing =
    "Save your Zerodha API key before connecting (Settings › Connections › Broker).";
inline constexpr std::string_view kKiteApiSecretMissing =
    "Save your Zerodha API secret before connecting (Settings › Connections › Broker).";

struct KiteAppKeys {
  std::string api_key;
  std::string api_secret;
};

// An absent or empty key is refused; an absent secret is refused, an empty one
// is accepted. A read failure is the vault's text. Blocks on the keyring.
std::expected<KiteAppKeys, std::string> read_kite_app_keys();

}  // namespace corvane::brokers
