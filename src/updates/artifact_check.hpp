#pragma once
// The checks a downloaded artifact passes before anything installs it: its
// signature, its length and digest against the receipt, and its package format.
#include <expected>
#include <string>
#include <string_view>

#include "updates/receipt.hpp"

namespace corvane::updates {

bool is_appimage(std::string_view bytes);
bool is_deb_package(std::string_view bytes);
bool is_nsis_installer(std::string_view bytes);

// Success, or the user-facing refusal. The signature is checked first, so a
// body cut short fails as an unverified signature.
std::expected<void, std::string> verify_update_artifact(const Receipt& receipt, std::string_view bytes,
                                                        std::string_view signature_text, std::string_view key_text);

}  // namespace corvane::updates
