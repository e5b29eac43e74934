#pragma once
// The API key of each data-source plugin of the research core, kept in the
// vault with the same pause marker catalogued credentials use.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "secrets/vault_error.hpp"

namespace corvane::secrets {

// 1 to 64 bytes of a-z, 0-9, "-", "." and "_", the first a letter or digit.
bool is_valid_plugin_id(std::string_view id);

// "plugin/<id>", or the fundamentals key that "indianapi" and "genka" share
// with the catalogue.
std::expected<std::string, VaultError> plugin_key_name(std::string_view id);

// Errors: the invalid-id message, or "vault operation failed: " and the text.
std::expected<void, std::string> plugin_key_set(std::string_view id, std::string_view key);
std::expected<void, std::string> plugin_key_delete(std::string_view id);
std::expected<void, std::string> plugin_key_set_enabled(std::string_view id, bool enabled);
// A paused key reads as absent.
std::expected<std::optional<std::string>, std::string> plugin_key_get_active(std::string_view id);

}  // namespace corvane::secrets
