/*
 * Maps vault keys to credentials of the product service and puts the store layer's checks in front
 * of every backend call. service_for resolves a plain service name through the acceptance
 * configuration, and vault_entry pairs the product service with a key. credential_get,
 * credential_set and credential_delete refuse a bad address or value before calling
 * vault_backend(). vault_get, vault_set and vault_delete chain the entry lookup and the credential
 * call, and turn each VaultError into its display text. The set and delete paths report every
 * attempt, including failed ones, to note_vault_change.
 */
#include "secrets/vault.hpp"

#include "app/acceptance_config.hpp"
#include "secrets/session_token_memo.hpp"
#include "text/utf16_length.hpp"
#include "text/utf8.hpp"

namespace corvane::secrets {
namespace {

// The configuration is fetched on every call. Its error becomes a Message error, so display()
// shows that text unchanged.
std::expected<std::string, VaultError> service_for(std::string_view plain_name) {
  const auto& config = acceptance::acceptance_config();
  if (!config) return std::unexpected(VaultError::message(config.error()));
  return acceptance::acceptance_service_name(*config, plain_name);
}

// The store layer's own refusals of an address, made before any D-Bus call.
std::optional<VaultError> address_refusal(const CredentialAddress& address) {
  const std::string target = address.target();
  // The target is key + "." + service, so the limit covers both parts together; key "app/X" under
  // "Corvane" gives "app/X.Corvane", 13 units. An empty result means the text is not valid UTF-8.
  const auto units = text::utf16_length(target);
  if (!units) return VaultError::operation("the target name is not valid UTF-8");
  if (*units > kMaxTargetUnits) return VaultError::operation("the target name is longer than 32767 UTF-16 code units");
  if (target.find('\0') != std::string::npos) return VaultError::operation("the target name holds a NUL character");
  return std::nullopt;
}

}  // namespace

std::expected<std::string, VaultError> product_service() { return service_for(kProductService); }

std::expected<std::string, std::string> broker_vault_service() {
  auto service = service_for(kBrokerService);
  if (!service) return std::unexpected(service.error().display());
  return *service;
}

std::expected<CredentialAddress, VaultError> vault_entry(std::string_view key) {
  auto service = product_service();
  if (!service) return std::unexpected(service.error());
  return CredentialAddress{std::move(*service), std::string(key)};
}

std::expected<std::optional<std::string>, VaultError> credential_get(const CredentialAddress& address) {
  if (auto refusal = address_refusal(address)) return std::unexpected(*refusal);
  auto value = vault_backend()->get(address);
  if (!value) return std::unexpected(value.error());
  // An absent credential (an empty optional) passes through as success; only a present value is
  // checked.
  if (*value && !text::is_valid_utf8(**value)) {
    return std::unexpected(VaultError::operation("the stored value is not valid UTF-8"));
  }
  return value;
}

std::expected<void, VaultError> credential_set(const CredentialAddress& address, std::string_view value) {
  if (auto refusal = address_refusal(address)) return std::unexpected(*refusal);
  // The count is in UTF-16 units, not bytes: "é" is 2 UTF-8 bytes but 1 unit, and a character
  // outside the BMP is 4 bytes and 2 units.
  const auto units = text::utf16_length(value);
  if (!units) return std::unexpected(VaultError::operation("the value is not valid UTF-8"));
  if (*units > kMaxValueUnits) {
    return std::unexpected(VaultError::operation("the value is longer than 1280 UTF-16 code units"));
  }
  return vault_backend()->set(address, value);
}

std::expected<void, VaultError> credential_delete(const CredentialAddress& address) {
  if (auto refusal = address_refusal(address)) return std::unexpected(*refusal);
  return vault_backend()->remove(address);
}

std::expected<std::optional<std::string>, std::string> vault_get(std::string_view key) {
  auto entry = vault_entry(key);
  if (!entry) return std::unexpected(entry.error().display());
  auto value = credential_get(*entry);
  if (!value) return std::unexpected(value.error().display());
  return *value;
}

std::expected<void, std::string> vault_set(std::string_view key, std::string_view value) {
  auto entry = vault_entry(key);
  if (!entry) return std::unexpected(entry.error().display());
  auto stored = credential_set(*entry, value);
  // The note is true for a stored non-empty value, false for a stored empty one, and nullopt when
  // the set failed. It comes before the error return, so failures are reported too.
  note_vault_change(key, stored ? std::optional<bool>(!value.empty()) : std::nullopt);
  if (!stored) return std::unexpected(stored.error().display());
  return {};
}

std::expected<void, std::string> vault_delete(std::string_view key) {
  auto entry = vault_entry(key);
  if (!entry) return std::unexpected(entry.error().display());
  auto removed = credential_delete(*entry);
  // A successful delete reports the key as holding nothing; a failed one reports nullopt.
  note_vault_change(key, removed ? std::optional<bool>(false) : std::nullopt);
  if (!removed) return std::unexpected(removed.error().display());
  return {};
}

}  // namespace corvane::secrets
