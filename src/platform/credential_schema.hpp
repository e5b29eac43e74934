#pragma once
// The libsecret schema of the vault's items: "com.corvane.desktop.Credential"
// with the string attributes target, service and user.
#include <libsecret/secret.h>

namespace corvane::platform {

const SecretSchema& credential_schema();

}  // namespace corvane::platform
