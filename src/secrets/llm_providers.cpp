/*
 * Keeps one key per provider under "llm-provider/<id>" and a comma-joined list of ids under
 * llm-provider/_index, beside the llm/ settings the core reads. Readers treat an invalid id or an
 * empty value as absent rather than as an error. The staging functions keep the index in step with
 * the entries: storing a key appends its id, removing one erases it, and an empty index deletes
 * the index entry itself. Every read goes through the store it is given, so later steps of one
 * transaction see earlier staging. stage_llm_settings combines all of these for a settings save.
 */
#include "secrets/llm_providers.hpp"

#include <algorithm>

#include "text/concat.hpp"
#include "text/white_space.hpp"

namespace corvane::secrets {
namespace {

// Allowed as the first byte; later bytes may also be '_'.
bool id_head(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Trims before validating, which is_valid_provider_id never does itself.
std::optional<std::string> valid_trimmed(std::string_view text) {
  const auto trimmed = text::trim_white_space(text);
  if (!is_valid_provider_id(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

// The ids are valid provider ids, so they hold no comma, and the joined text splits back
// unchanged.
std::string joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const auto& id : ids) {
    if (!text.empty()) text += ',';
    text += id;
  }
  return text;
}

// Linear search that keeps first-occurrence order.
void push_unique(std::vector<std::string>& list, std::string_view name) {
  if (std::find(list.begin(), list.end(), name) == list.end()) list.emplace_back(name);
}

}  // namespace

// "open_ai2" passes; "_x", "Ab", an empty text and a 41-byte id fail.
bool is_valid_provider_id(std::string_view text) {
  if (text.empty() || text.size() > 40 || !id_head(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return id_head(c) || c == '_'; });
}

std::string provider_key_entry(std::string_view provider) { return text::concat("llm-provider/", provider); }

std::string not_a_provider_text(std::string_view provider) { return text::concat("'", provider, "' is not a provider id."); }

// A stored " demo " yields "demo". A stored "Demo" is invalid and falls back to the default, not
// to an error. An invalid default gives no provider.
ProviderResult current_llm_provider(SecretStore& view, const std::optional<std::string>& default_provider) {
  auto stored = view.get(kLlmProviderKey);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored) {
    if (auto id = valid_trimmed(**stored)) return id;
  }
  if (default_provider) return valid_trimmed(*default_provider);
  return std::nullopt;
}

ProviderResult read_llm_provider_key(SecretStore& view, std::string_view provider) {
  // An invalid id is answered as absent without reading the store; an empty stored value also
  // counts as absent.
  if (!is_valid_provider_id(provider)) return std::nullopt;
  auto stored = view.get(provider_key_entry(provider));
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored || (*stored)->empty()) return std::nullopt;
  return stored;
}

// Invalid pieces are dropped and repeats collapsed. "a,,B,a,c" yields "a" and "c": the empty piece
// and "B" fail validation, and the second "a" is a repeat. A missing index gives an empty list.
std::expected<std::vector<std::string>, std::string> read_llm_provider_index(SecretStore& view) {
  auto stored = view.get(kProviderIndexKey);
  if (!stored) return std::unexpected(std::move(stored.error()));
  std::vector<std::string> ids;
  if (!*stored) return ids;
  std::string_view rest = **stored;
  while (true) {
    const auto comma = rest.find(',');
    const auto piece = rest.substr(0, comma);
    if (is_valid_provider_id(piece)) push_unique(ids, piece);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

std::expected<void, std::string> stage_llm_provider_index(SecretStore& staged, const std::vector<std::string>& ids) {
  // An empty list removes the entry instead of storing an empty text.
  if (ids.empty()) return staged.remove(kProviderIndexKey);
  return staged.set(kProviderIndexKey, joined(ids));
}

std::expected<void, std::string> stage_llm_provider_key(SecretStore& staged, std::string_view provider,
                                                        std::string_view key) {
  if (!is_valid_provider_id(provider)) return std::unexpected(not_a_provider_text(provider));
  const auto trimmed = text::trim_white_space(key);
  // The key is trimmed before it is stored; the index is read back through staged, so it includes
  // any earlier staging in the same transaction.
  if (trimmed.empty()) return std::unexpected(std::string("empty key"));
  if (auto set = staged.set(provider_key_entry(provider), trimmed); !set) return set;
  auto index = read_llm_provider_index(staged);
  if (!index) return std::unexpected(std::move(index.error()));
  if (std::find(index->begin(), index->end(), provider) != index->end()) return {};
  index->emplace_back(provider);
  return stage_llm_provider_index(staged, *index);
}

std::expected<void, std::string> stage_llm_provider_removal(SecretStore& staged, std::string_view provider) {
  if (!is_valid_provider_id(provider)) return std::unexpected(not_a_provider_text(provider));
  if (auto removed = staged.remove(provider_key_entry(provider)); !removed) return removed;
  auto index = read_llm_provider_index(staged);
  if (!index) return std::unexpected(std::move(index.error()));
  // Erases the id if present; when the list then empties, the index entry is removed.
  std::erase(*index, std::string(provider));
  return stage_llm_provider_index(staged, *index);
}

std::expected<void, std::string> backfill_active_provider_key(SecretStore& staged,
                                                              const std::optional<std::string>& default_provider) {
  auto active = current_llm_provider(staged, default_provider);
  if (!active) return std::unexpected(std::move(active.error()));
  // Nothing to copy for codex or for no provider, and an existing own key is never overwritten.
  if (!*active || **active == kCodexProvider) return {};
  auto own = read_llm_provider_key(staged, **active);
  if (!own) return std::unexpected(std::move(own.error()));
  if (*own) return {};
  auto legacy = staged.get(kLlmApiKeyKey);
  if (!legacy) return std::unexpected(std::move(legacy.error()));
  if (!*legacy || (*legacy)->empty()) return {};
  // The legacy value is staged through stage_llm_provider_key, so it is trimmed and the id is
  // added to the index.
  return stage_llm_provider_key(staged, **active, **legacy);
}

std::expected<std::vector<std::string>, std::string> stage_llm_settings(
    SecretStore& staged, const std::map<std::string, std::string>& changes,
    const std::optional<std::string>& default_provider) {
  if (auto backfilled = backfill_active_provider_key(staged, default_provider); !backfilled) {
    return std::unexpected(std::move(backfilled.error()));
  }
  const auto requested_entry = changes.find("LLM_PROVIDER");
  const std::optional<std::string> requested =
      requested_entry == changes.end() ? std::nullopt : std::optional(requested_entry->second);
  auto previous = current_llm_provider(staged, default_provider);
  if (!previous) return std::unexpected(std::move(previous.error()));
  const auto api_key = changes.find("LLM_API_KEY");
  const bool has_api_key = api_key != changes.end();

  if (requested) {
    if (!is_valid_provider_id(*requested)) return std::unexpected(std::string(kUnknownProviderText));
    // previous "a", requested "b", no LLM_API_KEY in changes: refused. An absent previous also
    // compares unequal, so a first choice needs a key too, unless it is codex.
    if (*requested != *previous && *requested != kCodexProvider && !has_api_key) {
      return std::unexpected(std::string(kSwitchNeedsKeyText));
    }
  }

  // The owner's copy of a key is stored trimmed; the core gets the very same text.
  std::optional<std::string> owner;
  if (requested) {
    owner = *requested;
  } else if (has_api_key) {
    auto active = current_llm_provider(staged, default_provider);
    if (!active) return std::unexpected(std::move(active.error()));
    owner = *active;
  }
  // With no owner, or codex as owner, the key is written to llm/LLM_API_KEY exactly as given,
  // untrimmed.
  const bool key_has_owner = has_api_key && owner && *owner != kCodexProvider;

  // Each change is written as "llm/<name>", in the map's name order.
  for (const auto& [name, value] : changes) {
    std::string_view staged_value = value;
    if (key_has_owner && name == "LLM_API_KEY") staged_value = text::trim_white_space(value);
    if (auto set = staged.set("llm/" + name, staged_value); !set) return std::unexpected(std::move(set.error()));
  }

  std::vector<std::string> drops;
  // Choosing codex removes LLM_API_KEY even if the same change set had just written it.
  if (requested && *requested == kCodexProvider) {
    if (auto removed = staged.remove(kLlmApiKeyKey); !removed) return std::unexpected(std::move(removed.error()));
    push_unique(drops, "LLM_API_KEY");
  } else if (key_has_owner) {
    if (auto stored = stage_llm_provider_key(staged, *owner, api_key->second); !stored) {
      return std::unexpected(std::move(stored.error()));
    }
  }

  // A switch that brings no base URL clears the old one; drops receives it after LLM_API_KEY,
  // matching the documented order.
  if (requested && *requested != *previous && !changes.contains("LLM_BASE_URL")) {
    if (auto removed = staged.remove(kLlmBaseUrlKey); !removed) return std::unexpected(std::move(removed.error()));
    push_unique(drops, "LLM_BASE_URL");
  }
  return drops;
}

}  // namespace corvane::secrets
