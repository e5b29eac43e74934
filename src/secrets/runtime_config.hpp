#pragma once
// The hydration payload: every credential the research core may see, read in
// one pass under the vault lock. Paused names, names the core never sees and,
// during an unfinished Zerodha cleanup, the Kite keys stay in the host.
#include <expected>

#include <nlohmann/json.hpp>

#include "secrets/vault_error.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kVoiceDefaultModel = "gemini-3.5-transcribe-live";

// {"drop"?: {"portfolio": [...]}, "set": [{"scope", "values"}...]}, members in
// ascending order; errors are always Operation errors.
std::expected<nlohmann::json, VaultError> build_runtime_config();

// Keeps, in order, only the objects whose "values" is a non-empty object.
void retain_scopes_with_values(nlohmann::json& entries);

}  // namespace corvane::secrets
