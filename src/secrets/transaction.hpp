#pragma once
// Every change of the vault goes through one staged, journalled transaction:
// the staging step records its changes in an overlay; the previous values of
// the staged keys are written as a journal; the changes are applied; the
// journal is deleted. A process that dies in between leaves the journal, and
// the next locked read or transaction, in any process, restores the previous
// values from it before doing anything else.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "secrets/scopes.hpp"
#include "secrets/secret_store.hpp"
#include "secrets/vault_error.hpp"
#include "secrets/vault_lock.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kRecoveryRefusedText =
    "Credential changes are locked because an unfinished vault transaction could not be recovered. Unlock the "
    "credential store and retry.";
inline constexpr std::string_view kReservedEntryText = "Reserved vault transaction entry.";
inline constexpr std::string_view kSaveFailedText = "Credential save failed; the previous configuration was restored.";
inline constexpr std::string_view kCommitFailedText =
    "Credential save could not commit; the previous configuration was restored.";

// Puts back the values an unfinished transaction's journal records and removes
// the journal; success when there is none. A journal that cannot be read,
// parsed or fully restored stays, and the answer is the recovery text.
std::expected<void, std::string> recover_vault_transaction(const VaultLock& held);

using StagingStep = std::function<std::expected<void, std::string>(SecretStore& staged)>;

// Runs the staging step on the overlay and applies what it staged, all or
// nothing. Errors are texts for the user.
std::expected<void, std::string> vault_transaction(const StagingStep& stage);

std::expected<void, std::string> vault_set_transactional(std::string_view key, std::string_view value);
std::expected<void, std::string> vault_delete_transactional(std::string_view key);
// The account session: app/AUTH_SESSION_TOKEN, AUTH_EMAIL, AUTH_PROVIDER and AUTH_SINCE.
std::expected<void, std::string> vault_save_session(std::string_view token, std::string_view email,
                                                    std::string_view provider, std::string_view since);

// One key read under the vault lock after recovery; every failure is an
// Operation error carrying the lock, recovery or read text.
std::expected<std::optional<std::string>, VaultError> vault_read_locked(std::string_view key);
// vault_read_locked of the key "<scope>/<name>".
std::expected<std::optional<std::string>, VaultError> vault_read_secret(SecretScope scope, std::string_view name);
// vault_read_locked with the error as its display text.
std::expected<std::optional<std::string>, std::string> vault_get_locked(std::string_view key);

}  // namespace corvane::secrets
