#pragma once
// Whether the account session token is stored, answered from memory. The gate
// before every core request asks this; reading the keyring each time costs a
// D-Bus round trip under the vault lock. The memo is loaded from the vault on
// first use, follows every write and delete this process makes through the
// vault, and is dropped at sign-out and purge. The keyring stays the store.
#include <expected>
#include <optional>
#include <string_view>

#include "secrets/vault_error.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kSessionTokenKey = "app/AUTH_SESSION_TOKEN";

// True when a non-empty session token is stored.
std::expected<bool, VaultError> session_token_stored();

// The same answer when it is known from memory; nullopt when it would take a
// read of the store (or the store's service cannot be named).
std::optional<bool> session_token_known();

// Called by the vault's own set and delete of `key` after the store answered:
// `present` is whether a non-empty value is now stored, or nullopt when the
// outcome is unknown (the call failed).
void note_vault_change(std::string_view key, std::optional<bool> present);

// Forgets what is known; the next question reads the vault again.
void forget_session_token();

}  // namespace corvane::secrets
