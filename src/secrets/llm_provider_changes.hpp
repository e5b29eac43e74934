#pragma once
// The vault work of the provider commands, each one transaction run on the
// blocking pool: list, store a key, remove a key, activate a provider.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/page_json.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kChooseModelText = "Choose a model first.";
inline constexpr std::string_view kInvalidBaseUrlText = "That is not a valid base URL.";
inline constexpr std::string_view kPasteKeyText = "Paste the provider's API key.";
inline constexpr std::string_view kSignsInInsteadText = "This provider signs in instead of taking a key.";

struct ProviderKeyEntry {
  std::string provider;
  bool stored = false;
  bool active = false;
};

// {"provider", "stored", "active"} in this order.
PageJson provider_key_entries_json(const std::vector<ProviderKeyEntry>& rows);

// 1 to `max_bytes` bytes and no C0 or C1 control character (the text already trimmed).
bool is_acceptable_setting_text(std::string_view text, std::size_t max_bytes);

// The trimmed base URL in its serialized form, or kInvalidBaseUrlText.
std::expected<std::string, std::string> normalized_base_url(std::string_view trimmed);

std::expected<std::vector<ProviderKeyEntry>, std::string> list_provider_keys_blocking(
    const std::optional<std::string>& default_provider);
// Whether the provider is the active one (its key then also became LLM_API_KEY).
std::expected<bool, std::string> set_provider_key_blocking(std::string_view provider, std::string_view trimmed_key,
                                                           const std::optional<std::string>& default_provider);
// Whether the removed provider was the active one.
std::expected<bool, std::string> remove_provider_blocking(std::string_view provider,
                                                          const std::optional<std::string>& default_provider);
// The drop list of the activation.
std::expected<std::vector<std::string>, std::string> activate_provider_blocking(
    std::string_view provider, std::string_view model, const std::optional<std::string>& base_url,
    const std::optional<std::string>& default_provider);

}  // namespace corvane::secrets
