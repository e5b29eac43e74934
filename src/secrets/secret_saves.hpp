#pragma once
// The vault work of the secret settings commands, run on the blocking pool:
// a save of submitted names, a delete with its pause marker, and the reads
// that decide whether a change may go ahead.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/scopes.hpp"
#include "secrets/secret_store.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kZerodhaFormText =
    "Zerodha credentials are entered in the secure Zerodha form (Settings \u203a Connections \u203a Broker).";
inline constexpr std::string_view kUseDisconnectText = "Use Disconnect to end the Zerodha session.";
inline constexpr std::string_view kDisconnectFirstText = "Disconnect Zerodha before removing its API key or secret.";

// Reads of the vault, each under the vault lock after recovery; writes are refused.
class LockedVaultReads final : public SecretStore {
 public:
  std::expected<std::optional<std::string>, std::string> get(std::string_view key) override;
  std::expected<void, std::string> set(std::string_view key, std::string_view value) override;
  std::expected<void, std::string> remove(std::string_view key) override;
};

// One transaction; for llm the provider rules apply. The names the core must forget.
std::expected<std::vector<std::string>, std::string> save_secrets_blocking(
    SecretScope scope, const std::map<std::string, std::string>& entries,
    const std::optional<std::string>& default_provider);

// One transaction deleting the key and its pause marker (for llm/LLM_API_KEY
// also the current provider's own key); whether the key held a value.
std::expected<bool, std::string> delete_secret_blocking(SecretScope scope, std::string_view name,
                                                        const std::optional<std::string>& default_provider);

std::expected<void, std::string> guard_kite_key_delete(std::string_view name);

}  // namespace corvane::secrets
