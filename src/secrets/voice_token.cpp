/*
 * Checks the account service's voice token reply, and wraps an accepted token in the set payload
 * that gives the core the voice scope's key and model.
 */
#include "secrets/voice_token.hpp"

#include "secrets/runtime_config.hpp"

namespace corvane::secrets {

std::optional<std::string> voice_token_from_reply(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto token = body.find("token");
  if (token == body.end() || !token->is_string()) return std::nullopt;
  auto text = token->get<std::string>();
  // The size check comes before starts_with. A token equal to the bare prefix passes. Sizes are in
  // bytes: "auth_tokens/abc" (15 bytes) is accepted, while any 513-byte text is refused.
  if (text.size() < kVoiceTokenPrefix.size() || text.size() > 512 || !text.starts_with(kVoiceTokenPrefix)) {
    return std::nullopt;
  }
  return text;
}

nlohmann::json voice_push_payload(std::string_view token) {
  nlohmann::json values = nlohmann::json::object();
  values["VOICE_GEMINI_API_KEY"] = token;
  values["VOICE_GEMINI_MODEL"] = kDefaultVoiceModel;
  nlohmann::json entry = nlohmann::json::object();
  entry["scope"] = "voice";
  entry["values"] = std::move(values);
  nlohmann::json payload = nlohmann::json::object();
  payload["set"] = nlohmann::json::array({std::move(entry)});
  return payload;
}

}  // namespace corvane::secrets
