/*
 * Fixed data for the vault crash test: the calls that stage one transaction, the seven keys'
 * values before and after it, the journal text it is expected to write, and records in other
 * services that must survive.
 */
#include "support/vault_crash_scenario.hpp"

namespace corvane::test {

// Results are discarded, so staging goes on past a failing call. LLM_MODEL is set twice, so only
// the last value, model-b, should appear in the new values.
void stage_multi(secrets::SecretStore& staged) {
  (void)staged.set("llm/LLM_API_KEY", "sk-new");
  (void)staged.set("llm-provider/anthropic", "sk-new");
  (void)staged.set("llm-provider/_index", "openai,anthropic");
  (void)staged.set("llm/LLM_BASE_URL", "https://api.example.test/v1");
  (void)staged.remove("gateway/EMAIL_PASSWORD");
  (void)staged.remove("voice/VOICE_GEMINI_MODEL");
  (void)staged.set("llm/LLM_MODEL", "model-a");
  (void)staged.set("llm/LLM_MODEL", "model-b");
}

const KeyValues& multi_old_values() {
  static const KeyValues values = {
      {"gateway/EMAIL_PASSWORD", "pässwörd-😀"},
      {"llm-provider/_index", "openai"},
      {"llm-provider/anthropic", std::nullopt},
      {"llm/LLM_API_KEY", "sk-old"},
      {"llm/LLM_BASE_URL", std::nullopt},
      {"llm/LLM_MODEL", "model-old"},
      {"voice/VOICE_GEMINI_MODEL", std::nullopt},
  };
  return values;
}

const KeyValues& multi_new_values() {
  static const KeyValues values = {
      {"gateway/EMAIL_PASSWORD", std::nullopt},
      {"llm-provider/_index", "openai,anthropic"},
      {"llm-provider/anthropic", "sk-new"},
      {"llm/LLM_API_KEY", "sk-new"},
      {"llm/LLM_BASE_URL", "https://api.example.test/v1"},
      {"llm/LLM_MODEL", "model-b"},
      {"voice/VOICE_GEMINI_MODEL", std::nullopt},
  };
  return values;
}

// The journal holds the values of multi_old_values in the same sorted key order, with null for
// each key that had no entry.
std::string_view multi_journal_text() {
  return "{\"gateway/EMAIL_PASSWORD\":\"pässwörd-😀\",\"llm-provider/_index\":\"openai\","
         "\"llm-provider/anthropic\":null,\"llm/LLM_API_KEY\":\"sk-old\",\"llm/LLM_BASE_URL\":null,"
         "\"llm/LLM_MODEL\":\"model-old\",\"voice/VOICE_GEMINI_MODEL\":null}";
}

// The last bystander reuses the staged key llm/LLM_MODEL under a different service, so a
// transaction that reaches across services would change it.
const std::vector<Bystander>& multi_bystanders() {
  static const std::vector<Bystander> bystanders = {
      {"Corvane", "app/AUTH_EMAIL", "user@example.test"},
      {"Corvane Broker Connections", "0123456789abcdef0123456789abcdef", "{\"broker_id\":\"zerodha\"}"},
      {std::string(kAcceptanceService), "llm/LLM_MODEL", "acceptance-model"},
  };
  return bystanders;
}

}  // namespace corvane::test
