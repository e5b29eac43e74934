#pragma once
// Verification of minisign signatures (Ed25519 over the BLAKE2b-512 digest of the
// data, the "ED" form, with a global signature over the trusted comment). Keys and
// signature files arrive as the Base64 text of the whole file.
#include <expected>
#include <string>
#include <string_view>

namespace corvane::updates {

// At most this many bytes of Base64 text are read for a key or a signature.
inline constexpr std::size_t kSignatureTextLimit = 16384;

// Trims white space, decodes standard Base64 and requires UTF-8.
std::expected<std::string, std::string> decode_signature_text(std::string_view text);

// Success, or the user-facing refusal text.
std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature_text,
                                                 std::string_view key_text);

}  // namespace corvane::updates
