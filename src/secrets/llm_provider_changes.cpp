/*
 * Runs the provider commands' vault work. Each *_blocking function runs its body inside
 * vault_transaction over a staged store. The body writes its answer into a local (rows, is_active,
 * was_active or drops), and that local is returned only when the transaction succeeds. Most bodies
 * first call backfill_active_provider_key, so that a key held only in llm/LLM_API_KEY is copied
 * into the active provider's own entry before anything reads it. is_acceptable_setting_text and
 * normalized_base_url check the model and base URL texts that activation stages.
 */
#include "secrets/llm_provider_changes.hpp"

#include <algorithm>

#include "secrets/llm_providers.hpp"
#include "secrets/transaction.hpp"
#include "text/concat.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"
#include "url/url.hpp"

namespace corvane::secrets {
namespace {

// C0 is 0x00 to 0x1F; DEL and C1 together are 0x7F to 0x9F.
bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

PageJson provider_key_entries_json(const std::vector<ProviderKeyEntry>& rows) {
  auto answer = PageJson::array();
  for (const auto& row : rows) {
    PageJson entry;
    entry["provider"] = row.provider;
    entry["stored"] = row.stored;
    entry["active"] = row.active;
    answer.push_back(std::move(entry));
  }
  return answer;
}

// The size limit counts bytes before decoding; the control test runs on the decoded code points.
bool is_acceptable_setting_text(std::string_view text, std::size_t max_bytes) {
  if (text.empty() || text.size() > max_bytes) return false;
  const auto decoded = text::decode_utf8_lossy(text);
  return std::none_of(decoded.begin(), decoded.end(), is_control);
}

std::expected<std::string, std::string> normalized_base_url(std::string_view trimmed) {
  const auto invalid = std::unexpected(std::string(kInvalidBaseUrlText));
  auto parsed = url::parse(trimmed);
  if (!parsed) return invalid;
  const auto scheme = parsed->protocol();
  // protocol() includes the trailing colon, hence "http:" and "https:".
  if (scheme != "http:" && scheme != "https:") return invalid;
  if (parsed->hostname().empty() || !parsed->username().empty() || !parsed->password().empty()) return invalid;
  return std::string(parsed->href());
}

std::expected<std::vector<ProviderKeyEntry>, std::string> list_provider_keys_blocking(
    const std::optional<std::string>& default_provider) {
  std::vector<ProviderKeyEntry> rows;
  auto listed = vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    // Cleared so the answer holds only the rows of the body's latest run.
    rows.clear();
    if (auto backfilled = backfill_active_provider_key(staged, default_provider); !backfilled) return backfilled;
    auto active = current_llm_provider(staged, default_provider);
    if (!active) return std::unexpected(std::move(active.error()));
    // The active provider always gets a row, marked active, whether or not it has a key; other
    // providers follow in index order and only when a key is stored.
    if (*active) {
      auto key = read_llm_provider_key(staged, **active);
      if (!key) return std::unexpected(std::move(key.error()));
      rows.push_back({**active, key->has_value(), true});
    }
    auto index = read_llm_provider_index(staged);
    if (!index) return std::unexpected(std::move(index.error()));
    for (const auto& id : *index) {
      // Skipped here because the active provider already has its row.
      if (*active && id == **active) continue;
      auto key = read_llm_provider_key(staged, id);
      if (!key) return std::unexpected(std::move(key.error()));
      if (*key) rows.push_back({id, true, false});
    }
    return {};
  });
  if (!listed) return std::unexpected(std::move(listed.error()));
  return rows;
}

std::expected<bool, std::string> set_provider_key_blocking(std::string_view provider, std::string_view trimmed_key,
                                                           const std::optional<std::string>& default_provider) {
  bool is_active = false;
  auto stored = vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    // Backfill comes before staging, so a key held only as LLM_API_KEY is saved as the active
    // provider's own key before the new key for this provider is staged.
    if (auto backfilled = backfill_active_provider_key(staged, default_provider); !backfilled) return backfilled;
    if (auto set = stage_llm_provider_key(staged, provider, trimmed_key); !set) return set;
    auto active = current_llm_provider(staged, default_provider);
    if (!active) return std::unexpected(std::move(active.error()));
    is_active = *active && **active == provider;
    // Mirrors the key into llm/LLM_API_KEY only when this provider is the active one, so the
    // core's copy matches its stored key.
    if (is_active) return staged.set(kLlmApiKeyKey, trimmed_key);
    return {};
  });
  if (!stored) return std::unexpected(std::move(stored.error()));
  return is_active;
}

std::expected<bool, std::string> remove_provider_blocking(std::string_view provider,
                                                          const std::optional<std::string>& default_provider) {
  bool was_active = false;
  auto removed = vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    // The active provider is read before removal; this body does no backfill. LLM_PROVIDER is left
    // as it is, but when the removed provider was active its LLM_API_KEY is cleared as well.
    auto active = current_llm_provider(staged, default_provider);
    if (!active) return std::unexpected(std::move(active.error()));
    was_active = *active && **active == provider;
    if (auto gone = stage_llm_provider_removal(staged, provider); !gone) return gone;
    if (was_active) return staged.remove(kLlmApiKeyKey);
    return {};
  });
  if (!removed) return std::unexpected(std::move(removed.error()));
  return was_active;
}

std::expected<std::vector<std::string>, std::string> activate_provider_blocking(
    std::string_view provider, std::string_view model, const std::optional<std::string>& base_url,
    const std::optional<std::string>& default_provider) {
  std::vector<std::string> drops;
  auto activated = vault_transaction([&](SecretStore& staged) -> std::expected<void, std::string> {
    if (auto backfilled = backfill_active_provider_key(staged, default_provider); !backfilled) return backfilled;
    // Checks run in order: provider id, then model (trimmed, 1 to 160 bytes), then base URL. For
    // example, "demo" with no llm-provider/demo entry fails with "Connect demo with its own key
    // first."; codex needs no key.
    if (!is_valid_provider_id(provider)) return std::unexpected(std::string(kUnknownProviderText));
    std::map<std::string, std::string> changes{{"LLM_PROVIDER", std::string(provider)}};
    const auto trimmed_model = text::trim_white_space(model);
    if (!is_acceptable_setting_text(trimmed_model, 160)) return std::unexpected(std::string(kChooseModelText));
    changes["LLM_MODEL"] = std::string(trimmed_model);
    const auto trimmed_url = base_url ? text::trim_white_space(*base_url) : std::string_view{};
    // An absent base URL, or one that is only white space, means the stored one is cleared.
    const bool clear_base_url = trimmed_url.empty();
    if (!clear_base_url) {
      auto normalized = normalized_base_url(trimmed_url);
      if (!normalized) return std::unexpected(std::move(normalized.error()));
      changes["LLM_BASE_URL"] = std::move(*normalized);
    }
    if (provider != kCodexProvider) {
      auto key = read_llm_provider_key(staged, provider);
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) return std::unexpected(text::concat("Connect ", provider, " with its own key first."));
      changes["LLM_API_KEY"] = std::move(**key);
    }
    auto names = stage_llm_settings(staged, changes, default_provider);
    if (!names) return std::unexpected(std::move(names.error()));
    drops = std::move(*names);
    // stage_llm_settings drops LLM_BASE_URL only on a provider switch. Re-activating the same
    // provider with an empty URL is handled here; the find keeps the name from appearing twice.
    if (clear_base_url && std::find(drops.begin(), drops.end(), "LLM_BASE_URL") == drops.end()) {
      if (auto removed = staged.remove(kLlmBaseUrlKey); !removed) return removed;
      drops.emplace_back("LLM_BASE_URL");
    }
    return {};
  });
  if (!activated) return std::unexpected(std::move(activated.error()));
  return drops;
}

}  // namespace corvane::secrets
