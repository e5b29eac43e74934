/*
 * Maps a plugin id to its vault key, then reads or writes that key together with its pause marker,
 * which is the key plus ".disabled". Every public function validates the id through
 * plugin_key_name first. Writes run as one vault transaction, and a set or delete clears the
 * marker in the same transaction. Reads take the vault lock and recover any unfinished transaction
 * before reading. Vault failures come back as operation error text.
 */
#include "text/concat.hpp"
#include "secrets/plugin_keys.hpp"


#include "secrets/audit.hpp"
#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_lock.hpp"

namespace corvane::secrets {
namespace {

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::string operation_text(const std::string& text) { return VaultError::operation(text).display(); }

std::expected<void, std::string> as_operation(std::expected<void, std::string> result) {
  if (!result) return std::unexpected(operation_text(result.error()));
  return {};
}

}  // namespace

bool is_valid_plugin_id(std::string_view id) {
  // Length is counted in bytes, and "-", "." and "_" are allowed only after the first byte:
  // "my.plugin" passes, while ".hidden" and "My" fail.
  if (id.empty() || id.size() > 64 || !is_lower_or_digit(id.front())) return false;
  for (char c : id) {
    if (!is_lower_or_digit(c) && c != '-' && c != '.' && c != '_') return false;
  }
  return true;
}

std::expected<std::string, VaultError> plugin_key_name(std::string_view id) {
  // These two ids share the fundamentals catalogue keys, so setting the plugin key for "genka"
  // also replaces the catalogued FUNDAMENTALS_GENKA_API_KEY.
  if (!is_valid_plugin_id(id)) return std::unexpected(VaultError::message(text::concat("'", id, "' is not a plugin id")));
  if (id == "indianapi") return std::string("fundamentals/FUNDAMENTALS_INDIANAPI_API_KEY");
  if (id == "genka") return std::string("fundamentals/FUNDAMENTALS_GENKA_API_KEY");
  return text::concat("plugin/", id);
}

std::expected<void, std::string> plugin_key_set(std::string_view id, std::string_view key) {
  auto name = plugin_key_name(id);
  if (!name) return std::unexpected(name.error().display());
  auto saved = vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    if (auto set = staged.set(*name, key); !set) return set;
    return staged.remove(pause_marker_key(*name));  // saving a paused key resumes it
  });
  if (!saved) return std::unexpected(operation_text(saved.error()));
  audit_event("plugin_key_set", id);
  return {};
}

std::expected<void, std::string> plugin_key_delete(std::string_view id) {
  auto name = plugin_key_name(id);
  if (!name) return std::unexpected(name.error().display());
  auto deleted = vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    if (auto removed = staged.remove(*name); !removed) return removed;
    return staged.remove(pause_marker_key(*name));
  });
  if (!deleted) return std::unexpected(operation_text(deleted.error()));
  audit_event("plugin_key_delete", id);
  return {};
}

std::expected<void, std::string> plugin_key_set_enabled(std::string_view id, bool enabled) {
  auto name = plugin_key_name(id);
  if (!name) return std::unexpected(name.error().display());
  const std::string marker = pause_marker_key(*name);
  // Enabling deletes the marker and pausing writes "1". Readers only test whether the marker is
  // present, never its value, and no audit event is recorded here.
  return as_operation(enabled ? vault_delete_transactional(marker) : vault_set_transactional(marker, "1"));
}

std::expected<std::optional<std::string>, std::string> plugin_key_get_active(std::string_view id) {
  auto name = plugin_key_name(id);
  if (!name) return std::unexpected(name.error().display());
  // The lock and recovery come before both reads, so the marker and the key are seen in the same
  // committed state.
  auto lock = acquire_vault_lock();
  if (!lock) return std::unexpected(operation_text(lock.error()));
  if (auto recovered = recover_vault_transaction(*lock); !recovered) {
    return std::unexpected(operation_text(recovered.error()));
  }
  auto marker = vault_get(pause_marker_key(*name));
  if (!marker) return std::unexpected(operation_text(marker.error()));
  // A paused key answers an empty optional rather than an error, and the key itself is never read.
  if (*marker) return std::optional<std::string>();
  auto value = vault_get(*name);
  if (!value) return std::unexpected(operation_text(value.error()));
  return *value;
}

}  // namespace corvane::secrets
