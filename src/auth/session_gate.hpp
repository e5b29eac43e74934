#pragma once
// The gate before any use of the research core: no update being installed, no
// sign-out earlier in this run, no unfinished or undecidable sign-out, a stored
// session token, and a saved session that is not unverifiable. It sends nothing
// over the network; it may block briefly on the vault.
#include <expected>
#include <optional>
#include <string>

#include "app/app.hpp"

namespace corvane::core {

inline constexpr std::string_view kSignInFirstText = "Sign in before using the research core.";
inline constexpr std::string_view kUpdateInstallingText = "The app is preparing an update. Try again after it restarts.";

std::expected<void, std::string> require_core_session(const AppHandle& app);

// The same answer when everything it needs is known in memory (the usual case
// once signed in); nullopt when it would read the vault or the disk. Never blocks.
std::optional<std::expected<void, std::string>> core_session_from_memory(const AppHandle& app);

}  // namespace corvane::core
