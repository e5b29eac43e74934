#pragma once
// The system keyring over the Secret Service (libsecret): items of our own
// schema, addressed by their three string attributes, with values as raw
// bytes. It knows nothing of vault keys; the vault derives the attributes.
//
// Calls block on D-Bus and are serialised by one process-wide mutex; run them
// off any GUI thread. Only the D-Bus connection (libsecret's shared service
// proxy) is kept between calls: every lookup asks the daemon.
//
// Every failure is a text describing it (a GError's message, or "the default
// keyring is locked"); the caller decides how to present it.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

inline constexpr std::string_view kCredentialSchema = "com.corvane.desktop.Credential";
inline constexpr std::string_view kKeyringLockedText = "the default keyring is locked";

struct CredentialAttributes {
  std::string target;
  std::string service;
  std::string user;
};

// One item of our schema as listed: its own `target` attribute and its
// secret (nothing when the daemon sent none for it).
struct KeyringCredential {
  std::string target;
  std::optional<std::string> secret;
};

template <class T>
using KeyringResult = std::expected<T, std::string>;

// The first item whose three attributes match, or nothing. A locked item, or
// nothing found while the default collection is locked, asks the Secret
// Service once to unlock (a desktop shows its prompt; headless it fails at
// once); still locked is an error, never "nothing".
KeyringResult<std::optional<std::string>> keyring_lookup(const CredentialAttributes& attributes);

// Creates or replaces the item with these attributes in the default
// collection, labelled with the target, holding the bytes as "text/plain".
KeyringResult<void> keyring_store(const CredentialAttributes& attributes, std::string_view secret);

// Deletes every item with these attributes; nothing found is success.
KeyringResult<void> keyring_clear(const CredentialAttributes& attributes);

// Deletes every item of our schema whose `target` attribute is exactly this.
KeyringResult<void> keyring_clear_target(std::string_view target);

// Every item of our schema, with its target and secret, in the order the
// Secret Service returns them. Fails when the default collection or an item
// stays locked.
KeyringResult<std::vector<KeyringCredential>> keyring_list();

// The same for the items whose `service` attribute is exactly this: the
// daemon matches it, so other services' items are neither sent nor decrypted.
KeyringResult<std::vector<KeyringCredential>> keyring_list_service(std::string_view service);

}  // namespace corvane::platform
