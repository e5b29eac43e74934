/*
 * Separates gateway secrets from plain settings and returns the stored plain ones. A name is
 * secret when it is in kGatewaySecretNames or contains TOKEN, PASSWORD or SECRET in any ASCII
 * case. gateway_values_masked reads each catalogue row from the vault and keeps only non-secret,
 * non-empty values.
 */
#include "secrets/gateway_values.hpp"

#include <algorithm>

#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"

namespace corvane::secrets {

bool is_gateway_secret_name(std::string_view name) {
  if (std::find(kGatewaySecretNames.begin(), kGatewaySecretNames.end(), name) != kGatewaySecretNames.end()) {
    return true;
  }
  // The list match is exact, but the fragment match ignores case: "ntfy_token" becomes
  // "NTFY_TOKEN" and is secret, while "SIGNAL_ACCOUNT" is not.
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  return std::any_of(kSecretNameFragments.begin(), kSecretNameFragments.end(),
                     [&](std::string_view fragment) { return upper.find(fragment) != std::string::npos; });
}

std::expected<nlohmann::json, std::string> gateway_values_masked() {
  auto values = nlohmann::json::object();
  for (const auto& row : catalogue_rows(SecretScope::Gateway)) {
    if (is_gateway_secret_name(row.name)) continue;
    auto stored = vault_read_secret(SecretScope::Gateway, row.name);
    if (!stored) return std::unexpected(stored.error().display());
    // Absent and empty values are both left out, so the result has no key for them.
    if (!*stored || (*stored)->empty()) continue;
    values[std::string(row.name)] = **stored;
  }
  return values;
}

}  // namespace corvane::secrets
