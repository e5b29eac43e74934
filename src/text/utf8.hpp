#pragma once
// UTF-8 for text that arrives as raw bytes (arguments, environment, file names, log
// text). Decoding never fails: every ill-formed sequence becomes U+FFFD, one per
// maximal ill-formed subpart (the usual lossy rule).
#include <string>
#include <string_view>

namespace corvane::text {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

bool is_valid_utf8(std::string_view bytes);

// Every byte below 0x80.
bool is_ascii(std::string_view bytes);

// Replaces every ill-formed sequence by U+FFFD (one per maximal ill-formed subpart).
std::string utf8_lossy(std::string_view bytes);

struct DecodedScalar {
  char32_t value;      // U+FFFD for an ill-formed subpart
  std::size_t length;  // bytes it takes
};
// Decodes the scalar that starts at `pos` (< bytes.size()).
DecodedScalar decode_utf8_at(std::string_view bytes, std::size_t pos);

// Decodes the bytes into scalar values, replacing ill-formed sequences.
std::u32string decode_utf8_lossy(std::string_view bytes);
// The same into `out`, replacing what it held and keeping its buffer.
void decode_utf8_lossy_into(std::u32string& out, std::string_view bytes);

void append_utf8(std::string& out, char32_t scalar);
std::string encode_utf8(std::u32string_view scalars);

}  // namespace corvane::text
