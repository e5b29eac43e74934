#pragma once
// Deletes every credential of the product and broker services under their
// plain names (never the acceptance ones), for the start-up purge switch.
#include <array>
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::secrets {

// How long the purge waits for a running instance to finish a transaction.
inline constexpr std::chrono::seconds kPurgeLockWait{10};
inline constexpr std::string_view kPurgeBusyText = "The credential store stayed busy; nothing more was deleted.";

// Stops at the first failure and answers its text. The product pass holds the
// vault's file lock, so it never interleaves with another process's transaction.
std::expected<void, std::string> purge_credential_services();

}  // namespace corvane::secrets
