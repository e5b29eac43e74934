#pragma once
// The hydration payload: every credential the research core may see, read from
// the vault in one consistent pass, and the names it must drop while a Zerodha
// cleanup is unfinished.
#include <expected>

#include <nlohmann/json.hpp>

#include "secrets/vault_error.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kDefaultVoiceModel = "gemini-3.5-transcribe-live";

// {"drop"?, "set": [{"scope", "values"}]}; errors are always Operation errors.
std::expected<nlohmann::json, VaultError> build_runtime_config();

// Keeps, in order, the entries that are objects with a non-empty "values" object.
void retain_scopes_with_values(nlohmann::json& entries);

}  // namespace corvane::secrets
