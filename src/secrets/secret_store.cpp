/*
 * Implements the two SecretStore kinds. OsVault forwards each call to vault_get, vault_set or
 * vault_delete. StagedVault records sets and deletes in its overlay and answers reads from the
 * overlay before asking the inner store.
 */
#include "secrets/secret_store.hpp"

#include "secrets/vault.hpp"

namespace corvane::secrets {

std::expected<std::optional<std::string>, std::string> OsVault::get(std::string_view key) { return vault_get(key); }

std::expected<void, std::string> OsVault::set(std::string_view key, std::string_view value) {
  return vault_set(key, value);
}

std::expected<void, std::string> OsVault::remove(std::string_view key) { return vault_delete(key); }

std::expected<std::optional<std::string>, std::string> StagedVault::get(std::string_view key) {
  // A staged delete is found as an empty optional and read as absent, hiding any inner value.
  if (auto staged = overlay_.find(key); staged != overlay_.end()) return staged->second;
  return inner_.get(key);
}

std::expected<void, std::string> StagedVault::set(std::string_view key, std::string_view value) {
  overlay_.insert_or_assign(std::string(key), std::optional<std::string>(value));
  return {};
}

std::expected<void, std::string> StagedVault::remove(std::string_view key) {
  overlay_.insert_or_assign(std::string(key), std::optional<std::string>());
  return {};
}

}  // namespace corvane::secrets
