#pragma once
// One stored key per language-model provider beside the active choice the
// core receives (llm/LLM_PROVIDER, LLM_API_KEY, LLM_MODEL, LLM_BASE_URL), and
// the staging rules that keep the two consistent inside one vault transaction.
// Readers read through the store they are given, so inside a transaction they
// see what was staged before them.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/secret_store.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kCodexProvider = "codex";
inline constexpr std::string_view kProviderIndexKey = "llm-provider/_index";
inline constexpr std::string_view kLlmProviderKey = "llm/LLM_PROVIDER";
inline constexpr std::string_view kLlmApiKeyKey = "llm/LLM_API_KEY";
inline constexpr std::string_view kLlmBaseUrlKey = "llm/LLM_BASE_URL";

inline constexpr std::string_view kUnknownProviderText = "Unknown provider.";
inline constexpr std::string_view kSwitchNeedsKeyText = "A provider switch requires that provider's own key.";

using ProviderResult = std::expected<std::optional<std::string>, std::string>;

// 1 to 40 bytes: [a-z0-9] then [a-z0-9_]; never trimmed.
bool is_valid_provider_id(std::string_view text);
std::string provider_key_entry(std::string_view provider);
// "'{}' is not a provider id."
std::string not_a_provider_text(std::string_view provider);

ProviderResult current_llm_provider(SecretStore& view, const std::optional<std::string>& default_provider);
ProviderResult read_llm_provider_key(SecretStore& view, std::string_view provider);
std::expected<std::vector<std::string>, std::string> read_llm_provider_index(SecretStore& view);

std::expected<void, std::string> stage_llm_provider_index(SecretStore& staged, const std::vector<std::string>& ids);
std::expected<void, std::string> stage_llm_provider_key(SecretStore& staged, std::string_view provider,
                                                        std::string_view key);
std::expected<void, std::string> stage_llm_provider_removal(SecretStore& staged, std::string_view provider);
std::expected<void, std::string> backfill_active_provider_key(SecretStore& staged,
                                                              const std::optional<std::string>& default_provider);

// Stages a save of llm-scope names (name -> value) and answers the names the
// running core must forget, "LLM_API_KEY" before "LLM_BASE_URL".
std::expected<std::vector<std::string>, std::string> stage_llm_settings(
    SecretStore& staged, const std::map<std::string, std::string>& changes,
    const std::optional<std::string>& default_provider);

}  // namespace corvane::secrets
