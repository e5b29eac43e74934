/*
 * For the object's lifetime, installs a backend that forwards every call to an in-memory backend
 * but refuses set and delete calls whose key is in one of two refusal sets. The previous global
 * backend comes back on destruction. Locking goes to the memory backend, and value and put reach
 * that backend directly, past the refusals.
 */
#include "support/vault_key_faults.hpp"

#include "secrets/vault.hpp"

namespace corvane::test {

class KeyFaultVault::Backend final : public secrets::VaultBackend {
 public:
  explicit Backend(std::shared_ptr<MemoryVaultBackend> inner) : inner_(std::move(inner)) {}

  std::expected<std::optional<std::string>, secrets::VaultError> get(const secrets::CredentialAddress& address) override {
    return inner_->get(address);
  }
  std::expected<void, secrets::VaultError> set(const secrets::CredentialAddress& address,
                                               std::string_view value) override {
    // Matching is on address.key alone, so a refused key is refused under every service.
    if (refused(refused_writes_, address.key)) return std::unexpected(secrets::VaultError::operation("write refused"));
    return inner_->set(address, value);
  }
  std::expected<void, secrets::VaultError> remove(const secrets::CredentialAddress& address) override {
    if (refused(refused_deletes_, address.key)) return std::unexpected(secrets::VaultError::operation("delete refused"));
    return inner_->remove(address);
  }
  std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> list() override { return inner_->list(); }
  std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> list_service(
      std::string_view service) override {
    return inner_->list_service(service);
  }
  std::expected<void, secrets::VaultError> remove_target(std::string_view target) override {
    return inner_->remove_target(target);
  }

  // Callers pass one of the two public sets; the mutex guards the insert against concurrent
  // refused() checks.
  void refuse(std::set<std::string>& keys, const std::string& key) {
    std::lock_guard lock(mutex_);
    keys.insert(key);
  }
  void clear() {
    std::lock_guard lock(mutex_);
    refused_writes_.clear();
    refused_deletes_.clear();
  }
  std::set<std::string> refused_writes_;
  std::set<std::string> refused_deletes_;

 private:
  bool refused(const std::set<std::string>& keys, const std::string& key) {
    std::lock_guard lock(mutex_);
    return keys.contains(key);
  }
  std::shared_ptr<MemoryVaultBackend> inner_;
  std::mutex mutex_;
};

KeyFaultVault::KeyFaultVault()
    : memory_(std::make_shared<MemoryVaultBackend>()), backend_(std::make_shared<Backend>(memory_)) {
  // The backend that was in place is kept, so the destructor can reinstall it.
  previous_ = secrets::replace_vault_backend(backend_);
}

KeyFaultVault::~KeyFaultVault() { secrets::replace_vault_backend(previous_); }

void KeyFaultVault::refuse_writes_of(const std::string& key) { backend_->refuse(backend_->refused_writes_, key); }
void KeyFaultVault::refuse_deletes_of(const std::string& key) { backend_->refuse(backend_->refused_deletes_, key); }
void KeyFaultVault::allow_everything() { backend_->clear(); }
// Locking the memory backend refuses every call, get included, because each one reaches it.
void KeyFaultVault::set_locked(bool locked) { memory_->set_locked(locked); }

std::optional<std::string> KeyFaultVault::value(const std::string& key) const {
  // Reads straight from memory, so neither the refusal sets nor the lock apply.
  return memory_->value_of({std::string(secrets::kProductService), key});
}

void KeyFaultVault::put(const std::string& key, const std::string& value) {
  memory_->put_raw(key + "." + std::string(secrets::kProductService),
                   {std::string(secrets::kProductService), key, value});
}

}  // namespace corvane::test
