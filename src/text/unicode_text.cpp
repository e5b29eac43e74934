/*
 * Trims and splits UTF-8 text at Unicode white space, decoding one strictly checked sequence at a
 * time. decode_one rejects overlong, surrogate and out-of-range forms, so an ill-formed byte is
 * never white space. Trimming works inward from each end, while splitting walks forward and steps
 * one byte past anything it cannot decode.
 */
#include "text/unicode_text.hpp"

#include <cstdint>
#include <optional>

namespace corvane::text {
namespace {

struct Decoded {
  char32_t code_point;
  std::size_t length;
};

// Decodes one well-formed UTF-8 sequence at the front of `bytes`.
std::optional<Decoded> decode_one(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto b0 = static_cast<std::uint8_t>(bytes[0]);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  // Lead bytes 0xC0 and 0xC1 are excluded because they can only start overlong two-byte forms, and
  // leads above 0xF4 would pass U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (bytes.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Example: E0 80 80 decodes to 0, which is below the 0x800 minimum for three bytes, so the
  // overlong form is rejected.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, length};
}

// Length of the white-space character at the front, or 0.
std::size_t space_length_at(std::string_view text) {
  const auto decoded = decode_one(text);
  return decoded && is_unicode_space(decoded->code_point) ? decoded->length : 0;
}

// Length of the white-space character that ends `text`, or 0.
std::size_t space_length_before_end(std::string_view text) {
  // Tries tails of 1 to 4 bytes, and the first tail that decodes as one whole sequence is the last
  // character. Example: for text ending E3 80 80 (U+3000), the 1- and 2-byte tails start with
  // continuation bytes and fail, while the 3-byte tail decodes, giving 3.
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const auto tail = text.substr(text.size() - length);
    const auto decoded = decode_one(tail);
    if (decoded && decoded->length == length) {
      return is_unicode_space(decoded->code_point) ? length : 0;
    }
  }
  return 0;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Each loop stops at the first character that is not white space, or when the text is empty.
std::string_view trim_unicode_space(std::string_view text) {
  while (const auto n = space_length_at(text)) text.remove_prefix(n);
  while (const auto n = space_length_before_end(text)) text.remove_suffix(n);
  return text;
}

std::vector<std::string_view> split_unicode_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (const auto n = space_length_at(text.substr(i))) {
      if (i > start) words.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      const auto decoded = decode_one(text.substr(i));
      // An undecodable byte advances by one, so the loop always moves forward and that byte stays
      // inside the current word.
      i += decoded ? decoded->length : 1;
    }
  }
  if (start < text.size()) words.push_back(text.substr(start));
  return words;
}

}  // namespace corvane::text
