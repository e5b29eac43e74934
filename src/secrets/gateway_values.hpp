#pragma once
// The stored non-secret settings of the messaging gateways (addresses, ports,
// operator ids, switches), for the gateway settings sheets. Passwords, tokens
// and shared secrets never leave the host this way.
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane::secrets {

inline constexpr std::array<std::string_view, 11> kGatewaySecretNames = {
    "DISCORD_BOT_TOKEN",   "EMAIL_PASSWORD",      "EMAIL_SHARED_SECRET", "IRC_PASSWORD",
    "IRC_SHARED_SECRET",   "MATRIX_ACCESS_TOKEN", "NTFY_SHARED_SECRET",  "NTFY_TOKEN",
    "SLACK_APP_TOKEN",     "SLACK_BOT_TOKEN",     "TELEGRAM_BOT_TOKEN"};
inline constexpr std::array<std::string_view, 3> kSecretNameFragments = {"TOKEN", "PASSWORD", "SECRET"};

bool is_gateway_secret_name(std::string_view name);

// Every stored non-empty value of a non-secret gateway name, paused ones
// included; one locked read per name. The first failing read ends it with its text.
std::expected<nlohmann::json, std::string> gateway_values_masked();

}  // namespace corvane::secrets
