/*
 * Reads the Kite API key and then its secret from the vault's portfolio scope. It stops at the
 * first read failure or missing value, so the secret is not read at all when the key is missing.
 */
#include "brokers/kite_app_keys.hpp"

#include "secrets/transaction.hpp"

namespace corvane::brokers {

std::expected<KiteAppKeys, std::string> read_kite_app_keys() {
  const auto key = secrets::vault_read_secret(secrets::SecretScope::Portfolio, "PORTFOLIO_KITE_API_KEY");
  if (!key) return std::unexpected(key.error().display());
  if (!*key || (*key)->empty()) return std::unexpected(std::string(kKiteApiKeyMissing));
  const auto secret = secrets::vault_read_secret(secrets::SecretScope::Portfolio, "ZERODHA_KITE_API_SECRET");
  if (!secret) return std::unexpected(secret.error().display());
  if (!*secret) return std::unexpected(std::string(kKiteApiSecretMissing));
  return KiteAppKeys{**key, **secret};
}

}  // namespace corvane::brokers
