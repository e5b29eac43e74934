#pragma once
// Deletes every credential of the product and broker services under their
// plain names (never the acceptance ones), for the start-up purge switch.
#include <array>
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::secrets {

// Stops at the first failure and answers its text. The product pass holds the
// plain service's vault file lock, so it never interleaves with another
// process's transaction; it waits for one to end, however long it runs.
std::expected<void, std::string> purge_credential_services();

}  // namespace corvane::secrets
