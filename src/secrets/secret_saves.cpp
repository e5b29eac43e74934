/*
 * Runs the vault steps behind saving and deleting secret settings, each as one vault_transaction
 * whose staging lambda works on the staged store. A save writes each submitted name. For llm, it
 * instead hands the whole map to stage_llm_settings and returns the names that call reports. A
 * delete reads the key inside the transaction to learn whether it existed.
 */
#include "secrets/secret_saves.hpp"

#include "secrets/llm_providers.hpp"
#include "secrets/transaction.hpp"

namespace corvane::secrets {

std::expected<std::optional<std::string>, std::string> LockedVaultReads::get(std::string_view key) {
  return vault_get_locked(key);
}
// Writes fail with a fixed message, so a caller holding this store cannot change the vault.
std::expected<void, std::string> LockedVaultReads::set(std::string_view, std::string_view) {
  return std::unexpected(std::string("read-only vault view"));
}
std::expected<void, std::string> LockedVaultReads::remove(std::string_view) {
  return std::unexpected(std::string("read-only vault view"));
}

std::expected<std::vector<std::string>, std::string> save_secrets_blocking(
    SecretScope scope, const std::map<std::string, std::string>& entries,
    const std::optional<std::string>& default_provider) {
  std::vector<std::string> drops;
  auto saved = vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    // For llm the per-name loop is skipped; the returned names become the drop list, which stays
    // empty for other scopes.
    if (scope == SecretScope::Llm) {
      auto names = stage_llm_settings(staged, entries, default_provider);
      if (!names) return std::unexpected(std::move(names.error()));
      drops = std::move(*names);
      return {};
    }
    for (const auto& [name, value] : entries) {
      if (auto set = staged.set(secret_key(scope, name), value); !set) return set;
    }
    return {};
  });
  if (!saved) return std::unexpected(std::move(saved.error()));
  return drops;
}

std::expected<bool, std::string> delete_secret_blocking(SecretScope scope, std::string_view name,
                                                        const std::optional<std::string>& default_provider) {
  const auto key = secret_key(scope, name);
  bool existed = false;
  auto deleted = vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    auto current = staged.get(key);
    if (!current) return std::unexpected(std::move(current.error()));
    // The value is read before the remove is staged, so this is the committed value; an empty
    // stored string still counts as existing.
    existed = current->has_value();
    if (auto removed = staged.remove(key); !removed) return removed;
    if (scope == SecretScope::Llm && name == "LLM_API_KEY") {
      auto provider = current_llm_provider(staged, default_provider);
      if (!provider) return std::unexpected(std::move(provider.error()));
      if (*provider) {
        if (auto removed = stage_llm_provider_removal(staged, **provider); !removed) return removed;
      }
    }
    return staged.remove(pause_marker_key(key));
  });
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  return existed;
}

std::expected<void, std::string> guard_kite_key_delete(std::string_view name) {
  // The access token itself is never deleted here; the caller is told to disconnect instead.
  if (name == "PORTFOLIO_KITE_ACCESS_TOKEN") return std::unexpected(std::string(kUseDisconnectText));
  auto token = vault_read_secret(SecretScope::Portfolio, "PORTFOLIO_KITE_ACCESS_TOKEN");
  if (!token) return std::unexpected(token.error().display());
  // An empty stored token counts as no session, so the delete may go ahead.
  if (*token && !(*token)->empty()) return std::unexpected(std::string(kDisconnectFirstText));
  return {};
}

}  // namespace corvane::secrets
