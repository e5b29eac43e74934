/*
 * Keeps credentials in one map from target string to service, user and value, guarded by a single
 * mutex. Every VaultBackend call takes the mutex and first checks the lock flag, answering an
 * unavailable error while it is set. put_raw, snapshot and value_of skip that check.
 */
#include "support/vault_memory_backend.hpp"

namespace corvane::test {

// Reads locked_ without locking, so it relies on the caller holding mutex_, as every caller here
// does.
std::optional<secrets::VaultError> MemoryVaultBackend::refusal() const {
  if (locked_) return secrets::VaultError::unavailable("the default keyring is locked");
  return std::nullopt;
}

std::expected<std::optional<std::string>, secrets::VaultError> MemoryVaultBackend::get(
    const secrets::CredentialAddress& address) {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal()) return std::unexpected(*refused);
  auto found = items_.find(address.target());
  // A missing item is a success with an empty value, not an error.
  if (found == items_.end()) return std::optional<std::string>();
  return found->second.value;
}

std::expected<void, secrets::VaultError> MemoryVaultBackend::set(const secrets::CredentialAddress& address,
                                                                 std::string_view value) {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal()) return std::unexpected(*refused);
  // Overwrites any item with the same target, service and user included.
  items_[address.target()] = Stored{address.service, address.user(), std::string(value)};
  return {};
}

std::expected<void, secrets::VaultError> MemoryVaultBackend::remove(const secrets::CredentialAddress& address) {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal()) return std::unexpected(*refused);
  // Erasing a target that is not there still succeeds.
  items_.erase(address.target());
  return {};
}

std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> MemoryVaultBackend::list() {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal()) return std::unexpected(*refused);
  std::vector<secrets::ListedCredential> listed;
  // The map is ordered, so listings come sorted by target.
  for (const auto& [target, stored] : items_) listed.push_back({target, stored.value});
  return listed;
}

std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> MemoryVaultBackend::list_service(
    std::string_view service) {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal()) return std::unexpected(*refused);
  std::vector<secrets::ListedCredential> listed;
  for (const auto& [target, stored] : items_) {
    // Only items whose stored service equals the argument exactly are listed.
    if (stored.service == service) listed.push_back({target, stored.value});
  }
  return listed;
}

std::expected<void, secrets::VaultError> MemoryVaultBackend::remove_target(std::string_view target) {
  std::lock_guard lock(mutex_);
  if (auto refused = refusal()) return std::unexpected(*refused);
  items_.erase(std::string(target));
  return {};
}

void MemoryVaultBackend::set_locked(bool locked) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
}

void MemoryVaultBackend::put_raw(const std::string& target, Stored stored) {
  std::lock_guard lock(mutex_);
  items_[target] = std::move(stored);
}

std::map<std::string, MemoryVaultBackend::Stored> MemoryVaultBackend::snapshot() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so later changes do not show in it.
  return items_;
}

std::optional<std::string> MemoryVaultBackend::value_of(const secrets::CredentialAddress& address) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find(address.target());
  if (found == items_.end()) return std::nullopt;
  return found->second.value;
}

}  // namespace corvane::test
