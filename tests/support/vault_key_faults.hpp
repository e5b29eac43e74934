#pragma once
// Puts an in-memory vault in place for one test, with switches that refuse
// chosen store calls by key: writes of some keys, deletes of others, or every
// call (a locked store). The previous backend comes back afterwards.
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "secrets/vault_backend.hpp"
#include "support/vault_memory_backend.hpp"

namespace corvane::test {

class KeyFaultVault {
 public:
  KeyFaultVault();
  ~KeyFaultVault();
  KeyFaultVault(const KeyFaultVault&) = delete;
  KeyFaultVault& operator=(const KeyFaultVault&) = delete;

  // Keys are vault keys, e.g. "app/AUTH_SESSION_TOKEN".
  void refuse_writes_of(const std::string& key);
  void refuse_deletes_of(const std::string& key);
  void allow_everything();
  void set_locked(bool locked);

  // The product service's value of a key, bypassing the vault.
  std::optional<std::string> value(const std::string& key) const;
  void put(const std::string& key, const std::string& value);

 private:
  class Backend;
  std::shared_ptr<MemoryVaultBackend> memory_;
  std::shared_ptr<Backend> backend_;
  std::shared_ptr<secrets::VaultBackend> previous_;
};

}  // namespace corvane::test
