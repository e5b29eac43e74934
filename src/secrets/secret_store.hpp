#pragma once
// A store of text values by vault key: the system's vault, or the staged
// overlay a transaction hands to its staging step.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::secrets {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Absent, a value, or the error's display text.
  virtual std::expected<std::optional<std::string>, std::string> get(std::string_view key) = 0;
  virtual std::expected<void, std::string> set(std::string_view key, std::string_view value) = 0;
  // Deleting an absent key succeeds.
  virtual std::expected<void, std::string> remove(std::string_view key) = 0;
};

// The product service of the system's vault (vault_get, vault_set, vault_delete).
class OsVault final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view key) override;
  std::expected<void, std::string> set(std::string_view key, std::string_view value) override;
  std::expected<void, std::string> remove(std::string_view key) override;
};

// The overlay of one transaction: sets and deletes are only recorded (and
// always succeed); reads see them first and fall through to the inner store.
// Belongs to one transaction on one thread.
class StagedVault final : public SecretStore {
 public:
  // Key to staged value; nothing is a staged delete. Ordered by the key's bytes.
  using Overlay = std::map<std::string, std::optional<std::string>, std::less<>>;

  explicit StagedVault(SecretStore& inner) : inner_(inner) {}

  std::expected<std::optional<std::string>, std::string> get(std::string_view key) override;
  std::expected<void, std::string> set(std::string_view key, std::string_view value) override;
  std::expected<void, std::string> remove(std::string_view key) override;

  const Overlay& overlay() const { return overlay_; }

 private:
  SecretStore& inner_;
  Overlay overlay_;
};

}  // namespace corvane::secrets
