/*
 * Makes a group of vault changes all-or-nothing, using a journal stored in the vault itself.
 * vault_transaction takes the lock and replays any leftover journal. It then lets the staging step
 * fill a StagedVault and saves the prior values of every touched key under kJournalKey. Finally it
 * applies the overlay and deletes the journal. If applying or committing fails, recovery restores
 * the prior values. Locked reads also recover first.
 */
#include "text/concat.hpp"
#include "secrets/transaction.hpp"


#include "secrets/journal.hpp"
#include "secrets/vault.hpp"

namespace corvane::secrets {
namespace {

std::unexpected<std::string> refused() { return std::unexpected(std::string(kRecoveryRefusedText)); }

// Applies the overlay in ascending key order; stops at the first failure.
bool apply_overlay(const StagedVault::Overlay& overlay) {
  for (const auto& [key, value] : overlay) {
    // A staged delete is an empty optional and becomes vault_delete; after a failure, later keys
    // are left alone and the journal undoes earlier ones.
    auto applied = value ? vault_set(key, *value) : vault_delete(key);
    if (!applied) return false;
  }
  return true;
}

}  // namespace

// The VaultLock parameter means this can only be called while the lock is held.
std::expected<void, std::string> recover_vault_transaction(const VaultLock&) {
  auto journal_text = vault_get(kJournalKey);
  if (!journal_text) return refused();
  if (!*journal_text) return {};
  auto previous = parse_journal(**journal_text);
  // An unparsable journal is refused, not deleted, so each later transaction and locked read is
  // refused too.
  if (!previous) return refused();
  for (const auto& [key, value] : *previous) {
    // The journal stays on a failure, so the next recovery starts again from its first member.
    auto restored = value ? vault_set(key, *value) : vault_delete(key);
    if (!restored) return refused();
  }
  if (!vault_delete(kJournalKey)) return refused();
  return {};
}

std::expected<void, std::string> vault_transaction(const StagingStep& stage) {
  auto lock = acquire_vault_lock();
  if (!lock) return std::unexpected(lock.error());
  if (auto recovered = recover_vault_transaction(*lock); !recovered) return recovered;

  OsVault os_vault;
  StagedVault staged(os_vault);
  if (auto staged_ok = stage(staged); !staged_ok) return staged_ok;
  const auto& overlay = staged.overlay();
  if (overlay.empty()) return {};
  // Staging the journal key is refused, since applying it would overwrite or delete the journal
  // mid-commit.
  if (overlay.contains(kJournalKey)) return std::unexpected(std::string(kReservedEntryText));

  JournalEntries previous;
  // Prior values come from the real vault, not the overlay; an absent key is journalled as empty,
  // so recovery deletes it.
  for (const auto& [key, ignored] : overlay) {
    auto current = vault_get(key);
    if (!current) return std::unexpected(current.error());
    previous.emplace(key, std::move(*current));
  }
  auto journal = serialise_journal(previous);
  if (!journal) return std::unexpected(journal.error());
  // The journal is stored before any change, so an interrupted apply leaves it for the next
  // recovery.
  if (auto written = vault_set(kJournalKey, *journal); !written) return written;

  if (!apply_overlay(overlay)) {
    // Recovery rolls back the keys already applied; if that fails too, its refusal text is
    // returned instead.
    if (auto recovered = recover_vault_transaction(*lock); !recovered) return recovered;
    return std::unexpected(std::string(kSaveFailedText));
  }
  // Deleting the journal is the commit point; on failure, recovery undoes the applied changes.
  if (!vault_delete(kJournalKey)) {
    if (auto recovered = recover_vault_transaction(*lock); !recovered) return recovered;
    return std::unexpected(std::string(kCommitFailedText));
  }
  return {};
}

std::expected<void, std::string> vault_set_transactional(std::string_view key, std::string_view value) {
  return vault_transaction([&](SecretStore& staged) { return staged.set(key, value); });
}

std::expected<void, std::string> vault_delete_transactional(std::string_view key) {
  return vault_transaction([&](SecretStore& staged) { return staged.remove(key); });
}

std::expected<void, std::string> vault_save_session(std::string_view token, std::string_view email,
                                                    std::string_view provider, std::string_view since) {
  return vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"AUTH_SESSION_TOKEN", token}, {"AUTH_EMAIL", email}, {"AUTH_PROVIDER", provider}, {"AUTH_SINCE", since}};
    for (const auto& [name, value] : fields) {
      if (auto staged_ok = staged.set(text::concat("app/", name), value); !staged_ok) return staged_ok;
    }
    return {};
  });
}

std::expected<std::optional<std::string>, VaultError> vault_read_locked(std::string_view key) {
  auto lock = acquire_vault_lock();
  if (!lock) return std::unexpected(VaultError::operation(lock.error()));
  if (auto recovered = recover_vault_transaction(*lock); !recovered) {
    return std::unexpected(VaultError::operation(recovered.error()));
  }
  auto value = vault_get(key);
  if (!value) return std::unexpected(VaultError::operation(value.error()));
  return *value;
}

std::expected<std::optional<std::string>, VaultError> vault_read_secret(SecretScope scope, std::string_view name) {
  return vault_read_locked(secret_key(scope, name));
}

std::expected<std::optional<std::string>, std::string> vault_get_locked(std::string_view key) {
  auto value = vault_read_locked(key);
  if (!value) return std::unexpected(value.error().display());
  return *value;
}

}  // namespace corvane::secrets
