#include "secrets/runtime_config.hpp"

#include <array>

#include "app/audit_dir.hpp"
#include "secrets/scopes.hpp"
#include "secrets/transaction.hpp"
#include "secrets/vault.hpp"
#include "secrets/vault_lock.hpp"
#include "secrets/zerodha_cleanup_check.hpp"

namespace corvane::secrets {
namespace {

constexpr std::array kSentScopes = {SecretScope::Llm, SecretScope::Voice, SecretScope::Fundamentals,
                                    SecretScope::Portfolio, SecretScope::Gateway};
constexpr std::array<std::string_view, 2> kKiteKeys = {"PORTFOLIO_KITE_API_KEY", "PORTFOLIO_KITE_ACCESS_TOKEN"};

constexpr std::string_view kOperationPrefix = "vault operation failed: ";

// The build's error text is the read failure as an operation failure shows it.
VaultError read_failure(const std::string& text) {
  if (text.starts_with(kOperationPrefix)) return VaultError::operation(text);
  return VaultError::operation(std::string(kOperationPrefix) + text);
}

// The scopes' values under the held lock; nlohmann::json keeps object members sorted.
std::expected<nlohmann::json, VaultError> read_sendable_values(const VaultLock& held) {
  if (auto recovered = recover_vault_transaction(held); !recovered) {
    return std::unexpected(VaultError::operation(recovered.error()));
  }
  auto set = nlohmann::json::array();
  for (const auto scope : kSentScopes) {
    auto values = nlohmann::json::object();
    for (const auto& row : catalogue_rows(scope)) {
      if (!row.core_visible) continue;
      const auto key = secret_key(scope, row.name);
      auto marker = vault_get(pause_marker_key(key));
      if (!marker) return std::unexpected(read_failure(marker.error()));
      if (marker->has_value()) continue;
      auto value = vault_get(key);
      if (!value) return std::unexpected(read_failure(value.error()));
      if (value->has_value()) values[std::string(row.name)] = **value;
    }
    if (scope == SecretScope::Voice) {
      if (!values.contains("VOICE_GEMINI_API_KEY")) continue;
      if (!values.contains("VOICE_GEMINI_MODEL")) values["VOICE_GEMINI_MODEL"] = kVoiceDefaultModel;
    }
    if (values.empty()) continue;
    set.push_back({{"scope", scope_name(scope)}, {"values", std::move(values)}});
  }
  return set;
}

}  // namespace

void retain_scopes_with_values(nlohmann::json& entries) {
  if (!entries.is_array()) return;
  auto kept = nlohmann::json::array();
  for (auto& entry : entries) {
    if (!entry.is_object()) continue;
    const auto values = entry.find("values");
    if (values == entry.end() || !values->is_object() || values->empty()) continue;
    kept.push_back(std::move(entry));
  }
  entries = std::move(kept);
}

std::expected<nlohmann::json, VaultError> build_runtime_config() {
  auto pending = zerodha_cleanup_pending(recorded_data_dir());
  if (!pending) return std::unexpected(VaultError::operation(pending.error()));

  nlohmann::json payload = nlohmann::json::object();
  {
    auto held = acquire_vault_lock();
    if (!held) return std::unexpected(VaultError::operation(held.error()));
    auto set = read_sendable_values(*held);
    if (!set) return std::unexpected(std::move(set.error()));
    payload["set"] = std::move(*set);
  }
  if (*pending) {
    for (auto& entry : payload["set"]) {
      if (entry.value("scope", "") != "portfolio" || !entry["values"].is_object()) continue;
      for (const auto name : kKiteKeys) entry["values"].erase(std::string(name));
    }
    retain_scopes_with_values(payload["set"]);
    payload["drop"] = {{"portfolio", {kKiteKeys[0], kKiteKeys[1]}}};
  }
  return payload;
}

}  // namespace corvane::secrets
