#pragma once
// The short-lived voice token the account service issues when the user has no
// voice key of their own. The host only checks its shape and hands it to the
// core; it is never stored or audited.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane::secrets {

// The resource-name prefix of the Gemini API's ephemeral tokens.
inline constexpr std::string_view kVoiceTokenPrefix = "auth_tokens/";
inline constexpr std::string_view kVoiceTokenPath = "/v1/voice/token";

// The "token" of a reply body when it is a string of 12 to 512 bytes with the prefix.
std::optional<std::string> voice_token_from_reply(const nlohmann::json& body);

// {"set":[{"scope":"voice","values":{"VOICE_GEMINI_API_KEY":token,"VOICE_GEMINI_MODEL":<live model>}}]}
nlohmann::json voice_push_payload(std::string_view token);

}  // namespace corvane::secrets
