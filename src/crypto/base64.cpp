/*
 * Encodes bytes three at a time into four six-bit symbols and decodes them by table lookup. Padded
 * standard decoding first requires a length that is a multiple of four and strips at most two
 * trailing '='. It then hands the rest to the same unpadded decoder that the URL-safe form uses
 * directly. A leftover single symbol or nonzero unused bits is an error, so each byte string has
 * exactly one accepted text.
 */
#include "crypto/base64.hpp"

#include <array>
#include <cstdint>

namespace corvane::crypto {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::string_view kInvalid = "invalid base64 text";

using ReverseTable = std::array<std::int8_t, 256>;

constexpr ReverseTable reverse_of(std::string_view alphabet) {
  ReverseTable table{};
  // Every byte starts as -1, so any character outside the alphabet, '=' included, is rejected.
  for (auto& entry : table) entry = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr ReverseTable kStandardReverse = reverse_of(kStandard);
constexpr ReverseTable kUrlSafeReverse = reverse_of(kUrlSafe);

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string text;
  // Four symbols for each started group of three bytes: 5 bytes reserve 8 characters.
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
    text.push_back(alphabet[(group >> 18) & 63]);
    text.push_back(alphabet[(group >> 12) & 63]);
    text.push_back(alphabet[(group >> 6) & 63]);
    text.push_back(alphabet[group & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // One leftover byte gives 8 bits, which fill two symbols: 6 bits, then 2 bits followed by four
    // zeros.
    const std::uint32_t group = at(i) << 16;
    text.push_back(alphabet[(group >> 18) & 63]);
    text.push_back(alphabet[(group >> 12) & 63]);
    if (pad) text.append("==");
  } else if (rest == 2) {
    const std::uint32_t group = (at(i) << 16) | (at(i + 1) << 8);
    text.push_back(alphabet[(group >> 18) & 63]);
    text.push_back(alphabet[(group >> 12) & 63]);
    text.push_back(alphabet[(group >> 6) & 63]);
    if (pad) text.push_back('=');
  }
  return text;
}

// Decodes unpadded symbols; a final group of 2 or 3 symbols carries 1 or 2 bytes.
std::expected<std::string, std::string> decode_symbols(std::string_view text, const ReverseTable& table) {
  // A final group of a single symbol carries only 6 bits, less than one byte.
  if (text.size() % 4 == 1) return std::unexpected(std::string(kInvalid));
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t group = 0;
  int count = 0;
  for (char c : text) {
    const auto value = table[static_cast<unsigned char>(c)];
    if (value < 0) return std::unexpected(std::string(kInvalid));
    group = (group << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<char>((group >> 16) & 0xff));
      bytes.push_back(static_cast<char>((group >> 8) & 0xff));
      bytes.push_back(static_cast<char>(group & 0xff));
      group = 0;
      count = 0;
    }
  }
  if (count == 2) {
    // Two symbols hold 12 bits, of which the low 4 must be zero; the byte is the top 8.
    if (group & 0x0f) return std::unexpected(std::string(kInvalid));
    bytes.push_back(static_cast<char>((group >> 4) & 0xff));
  } else if (count == 3) {
    // Three symbols hold 18 bits: two bytes plus 2 unused bits that must be zero.
    if (group & 0x03) return std::unexpected(std::string(kInvalid));
    bytes.push_back(static_cast<char>((group >> 10) & 0xff));
    bytes.push_back(static_cast<char>((group >> 2) & 0xff));
  }
  return bytes;
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return encode(bytes, kStandard, true); }

std::expected<std::string, std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::unexpected(std::string(kInvalid));
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return decode_symbols(text.substr(0, text.size() - padding), kStandardReverse);
}

std::string base64url_encode(std::string_view bytes) { return encode(bytes, kUrlSafe, false); }

std::expected<std::string, std::string> base64url_decode(std::string_view text) {
  return decode_symbols(text, kUrlSafeReverse);
}

}  // namespace corvane::crypto
