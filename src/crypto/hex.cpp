/*
 * Writes each byte as its high nibble, then its low nibble, indexed into the digit table: 0xA5
 * becomes "a5".
 */
#include "crypto/hex.hpp"

namespace corvane::crypto {

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (auto byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0f]);
  }
  return text;
}

}  // namespace corvane::crypto
