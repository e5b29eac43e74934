#pragma once
// Where vault values are kept. The program uses the system keyring (Secret
// Service); tests of this layer and the layers above put an in-memory store
// here instead. Values are raw bytes: the limits and the UTF-8 rule are the
// vault's and are checked before a backend is called.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/vault_error.hpp"

namespace corvane::secrets {

// One credential: the key within a service. Its item carries the attributes
// target (key "." service), service and user (the key).
struct CredentialAddress {
  std::string service;
  std::string key;

  std::string target() const { return key + "." + service; }
  const std::string& user() const { return key; }
};

// An item of the vault's own kind, whatever its service, as the store lists it.
struct ListedCredential {
  std::string target;
  std::optional<std::string> secret;  // nothing when the store sent none
};

class VaultBackend {
 public:
  virtual ~VaultBackend() = default;
  virtual std::expected<std::optional<std::string>, VaultError> get(const CredentialAddress& address) = 0;
  virtual std::expected<void, VaultError> set(const CredentialAddress& address, std::string_view value) = 0;
  // Deleting an absent credential succeeds.
  virtual std::expected<void, VaultError> remove(const CredentialAddress& address) = 0;
  virtual std::expected<std::vector<ListedCredential>, VaultError> list() = 0;
  // Only the items stored under exactly this service.
  virtual std::expected<std::vector<ListedCredential>, VaultError> list_service(std::string_view service) = 0;
  // Deletes every credential whose target is exactly this text.
  virtual std::expected<void, VaultError> remove_target(std::string_view target) = 0;
};

// The system keyring backend.
std::shared_ptr<VaultBackend> make_keyring_backend();

// The backend every vault operation uses: the system keyring unless another
// was put in place.
std::shared_ptr<VaultBackend> vault_backend();

// Puts a backend in place for the rest of the process (nullptr restores the
// system keyring) and answers the previous one. For tests and test programs.
std::shared_ptr<VaultBackend> replace_vault_backend(std::shared_ptr<VaultBackend> backend);

}  // namespace corvane::secrets
