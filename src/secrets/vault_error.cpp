/*
 * Builds a VaultError's user text from its kind: Unavailable adds unlocking advice, Message is
 * passed through unchanged, Operation gets a prefix.
 */
#include "secrets/vault_error.hpp"

namespace corvane::secrets {

std::string VaultError::display() const {
  switch (kind_) {
    case Kind::Unavailable:
      return "platform secret store unavailable: " + detail_ +
             ". On Linux unlock the Secret Service (GNOME Keyring, KWallet or KeePassXC), or with none running check "
             "the credentials file; on macOS unlock the login Keychain.";
    case Kind::Message:
      return detail_;
    case Kind::Operation:
      return "vault operation failed: " + detail_;
  }
  // Only for a kind value outside the enumerators.
  return detail_;
}

}  // namespace corvane::secrets
