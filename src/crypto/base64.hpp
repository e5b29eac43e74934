#pragma once
// Base64 in the standard alphabet (padded) and the URL-safe alphabet (unpadded).
// Decoding is strict: only the alphabet, exact padding, no line breaks or
// spaces, and unused trailing bits must be zero, so every text has one meaning.
#include <expected>
#include <string>
#include <string_view>

namespace corvane::crypto {

std::string base64_encode(std::string_view bytes);
std::expected<std::string, std::string> base64_decode(std::string_view text);

std::string base64url_encode(std::string_view bytes);
std::expected<std::string, std::string> base64url_decode(std::string_view text);

}  // namespace corvane::crypto
