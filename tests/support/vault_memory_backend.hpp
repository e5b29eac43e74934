#pragma once
// An in-memory vault backend for unit tests of the vault and the layers above:
// credentials by target with their service and user, a lock switch that makes
// every call answer as a locked keyring does, and no D-Bus at all.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "secrets/vault_backend.hpp"

namespace corvane::test {

class MemoryVaultBackend final : public secrets::VaultBackend {
 public:
  struct Stored {
    std::string service;
    std::string user;
    std::string value;
  };

  std::expected<std::optional<std::string>, secrets::VaultError> get(const secrets::CredentialAddress& address) override;
  std::expected<void, secrets::VaultError> set(const secrets::CredentialAddress& address,
                                               std::string_view value) override;
  std::expected<void, secrets::VaultError> remove(const secrets::CredentialAddress& address) override;
  std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> list() override;
  std::expected<std::vector<secrets::ListedCredential>, secrets::VaultError> list_service(
      std::string_view service) override;
  std::expected<void, secrets::VaultError> remove_target(std::string_view target) override;

  void set_locked(bool locked);
  // Raw access for seeding and checking; no limits, no recovery.
  void put_raw(const std::string& target, Stored stored);
  std::map<std::string, Stored> snapshot() const;
  std::optional<std::string> value_of(const secrets::CredentialAddress& address) const;

 private:
  std::optional<secrets::VaultError> refusal() const;
  mutable std::mutex mutex_;
  std::map<std::string, Stored> items_;
  bool locked_ = false;
};

}  // namespace corvane::test
