#pragma once
// A stored messaging credential is bound to the endpoint and the operator it
// was entered for: changing either while the credential is stored requires
// entering the credential again in the same save, so it is never handed to
// another server or person.
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "secrets/scopes.hpp"

namespace corvane::secrets {

struct CredentialBinding {
  std::string_view setting;
  std::string_view credential;
};

std::span<const CredentialBinding> endpoint_bindings();
std::span<const CredentialBinding> operator_bindings();

// The comparable form of an endpoint setting: the host of an absolute URL, or
// for a bare endpoint its host part, lower-cased, without trailing dots.
std::string endpoint_identity(std::string_view text);

// Only the gateway scope is examined; `submitted` maps names to values of one
// save request. Stored values are read under the vault lock.
std::expected<void, std::string> check_credential_bindings(SecretScope scope,
                                                           const std::map<std::string, std::string>& submitted);

}  // namespace corvane::secrets
