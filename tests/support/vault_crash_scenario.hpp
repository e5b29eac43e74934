#pragma once
// The transaction the crash-safety test interrupts: what it stages, the
// values before and after, and the bystanders that must come through untouched.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "secrets/secret_store.hpp"

namespace corvane::test {

// Staged key to value; nothing means the key has no entry.
using KeyValues = std::map<std::string, std::optional<std::string>>;

// Stages, in this order: llm/LLM_API_KEY, llm-provider/anthropic,
// llm-provider/_index, llm/LLM_BASE_URL, gateway/EMAIL_PASSWORD (delete),
// voice/VOICE_GEMINI_MODEL (delete), llm/LLM_MODEL twice.
void stage_multi(secrets::SecretStore& staged);

// The seven staged keys before and after the transaction, in byte order.
const KeyValues& multi_old_values();
const KeyValues& multi_new_values();
// The journal text the transaction writes, byte for byte.
std::string_view multi_journal_text();

struct Bystander {
  std::string service;
  std::string key;
  std::string value;
};
// app/AUTH_EMAIL of the product service, a broker record, an acceptance item.
const std::vector<Bystander>& multi_bystanders();
inline constexpr std::string_view kAcceptanceService = "Corvane.acceptance.0123456789abcdef0123456789abcdef";

}  // namespace corvane::test
