#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane::crypto {

// SHA-256 through OpenSSL's EVP interface (which uses the CPU's SHA instructions).
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
// The 32-byte digest of the bytes of the text.
std::array<std::uint8_t, 32> sha256_digest(std::string_view data);
// Lower-case hex digest of the bytes of the text.
std::string sha256_hex(std::string_view data);

}  // namespace corvane::crypto
