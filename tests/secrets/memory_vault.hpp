#pragma once
// Puts an in-memory backend (optionally behind a FaultingBackend) in place of
// the system keyring for one test, and the previous backend back afterwards.
#include <memory>
#include <optional>
#include <string>

#include "secrets/vault.hpp"
#include "secrets/vault_backend.hpp"
#include "support/vault_faulting_backend.hpp"
#include "support/vault_memory_backend.hpp"

namespace corvane::test {

// Expected answers of reads, for comparing with EXPECT_EQ.
inline std::expected<std::optional<std::string>, std::string> text_read(std::optional<std::string> value) {
  return std::expected<std::optional<std::string>, std::string>(std::in_place, std::move(value));
}
inline std::expected<std::optional<std::string>, secrets::VaultError> vault_read(std::optional<std::string> value) {
  return std::expected<std::optional<std::string>, secrets::VaultError>(std::in_place, std::move(value));
}

inline FaultingBackend::Options faults(std::vector<FaultRule> rules) {
  FaultingBackend::Options options;
  options.rules = std::move(rules);
  return options;
}

class MemoryVault {
 public:
  explicit MemoryVault(std::optional<FaultingBackend::Options> faults = std::nullopt)
      : memory_(std::make_shared<MemoryVaultBackend>()) {
    std::shared_ptr<secrets::VaultBackend> installed = memory_;
    if (faults) {
      faulting_ = std::make_shared<FaultingBackend>(memory_, *faults);
      installed = faulting_;
    }
    previous_ = secrets::replace_vault_backend(installed);
  }
  ~MemoryVault() { secrets::replace_vault_backend(previous_); }
  MemoryVault(const MemoryVault&) = delete;
  MemoryVault& operator=(const MemoryVault&) = delete;

  MemoryVaultBackend& memory() { return *memory_; }
  FaultingBackend& faulting() { return *faulting_; }

  // The product service's raw value of a key, bypassing the vault.
  std::optional<std::string> value(const std::string& key) const {
    return memory_->value_of({std::string(secrets::kProductService), key});
  }
  void put(const std::string& key, const std::string& value) {
    memory_->put_raw(key + ".Corvane", {"Corvane", key, value});
  }

 private:
  std::shared_ptr<MemoryVaultBackend> memory_;
  std::shared_ptr<FaultingBackend> faulting_;
  std::shared_ptr<secrets::VaultBackend> previous_;
};

}  // namespace corvane::test
