/*
 * Validates, repairs, decodes and encodes UTF-8, with ICU's U8_NEXT doing every decoding step.
 * U8_NEXT moves the index past one sequence and yields a negative value for an ill-formed subpart.
 * Each function either treats that value as failure or turns it into U+FFFD. Encoding goes the
 * other way by hand, from scalar values to bytes.
 */
#include "text/utf8.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace corvane::text {

bool is_valid_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool is_ascii(std::string_view bytes) {
  for (const char c : bytes) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);  // the common case: one copy
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::string out;
  out.reserve(bytes.size());
  std::int32_t i = 0;
  while (i < length) {
    // Remembering where the sequence began lets a well-formed one be copied byte for byte.
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += kReplacement;
    } else {
      out.append(bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  return out;
}

DecodedScalar decode_utf8_at(std::string_view bytes, std::size_t pos) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  auto i = static_cast<std::int32_t>(pos);
  UChar32 c;
  U8_NEXT(s, i, static_cast<std::int32_t>(bytes.size()), c);
  // The length is how far U8_NEXT moved the index, so an ill-formed subpart still advances the
  // caller by at least one byte.
  return {c < 0 ? kReplacementChar : static_cast<char32_t>(c), static_cast<std::size_t>(i) - pos};
}

void decode_utf8_lossy_into(std::u32string& out, std::string_view bytes) {
  // Never more scalars than bytes; the buffer is written once, without zero-filling it first.
  out.resize_and_overwrite(bytes.size(), [bytes](char32_t* buffer, std::size_t) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const auto length = static_cast<std::int32_t>(bytes.size());
    std::size_t count = 0;
    std::int32_t i = 0;
    while (i < length) {
      UChar32 c;
      U8_NEXT(s, i, length, c);
      buffer[count++] = c < 0 ? kReplacementChar : static_cast<char32_t>(c);
    }
    // The returned count becomes the string's final size and drops the unused tail of the buffer.
    return count;
  });
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  decode_utf8_lossy_into(out, bytes);
  return out;
}

// Expects a scalar value and picks the byte count by the same thresholds encode_utf8 uses for
// sizing. Example: U+00E9 gives 0xC0|3 = C3, then 0x80|0x29 = A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view scalars) {
  std::size_t size = 0;
  // Sizing first lets the output be allocated once before any byte is appended.
  for (char32_t c : scalars) size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  std::string out;
  out.reserve(size);
  for (char32_t c : scalars) append_utf8(out, c);
  return out;
}

}  // namespace corvane::text
