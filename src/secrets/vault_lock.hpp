#pragma once
// The vault lock: the one process-wide lock over the product service, and
// with it an flock on vault-<service>.lock in the instance directory, so a
// purge in another process never runs in the middle of a transaction. Lock
// order: vault lock, file lock, then the keyring's own mutex.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_lock.hpp"
#include "async/poisonable_mutex.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kPoisonedLockText = "Credential store is locked; relaunch to recover.";

// Proof that the caller holds the vault lock; released when it ends.
class VaultLock {
 public:
  VaultLock(VaultLock&&) noexcept = default;

 private:
  friend std::expected<VaultLock, std::string> acquire_vault_lock();
  VaultLock(PoisonableMutex::Guard guard, std::optional<platform::FileLock> file)
      : guard_(std::move(guard)), file_(std::move(file)) {}
  PoisonableMutex::Guard guard_;
  std::optional<platform::FileLock> file_;  // released before the mutex
};

// Waits for the lock; fails with the poisoned-lock text once a holder ended
// abnormally. Not re-entrant.
std::expected<VaultLock, std::string> acquire_vault_lock();

// The lock file of a product service, when the instance directory is usable
// (an acceptance run's is in its own data directory).
std::optional<std::filesystem::path> vault_lock_file(std::string_view service);
// The lock file of the service under its plain name, whatever the acceptance
// configuration says: the purge's.
std::optional<std::filesystem::path> plain_vault_lock_file(std::string_view service);

}  // namespace corvane::secrets
