/*
 * Percent-encodes and percent-decodes bytes. in_encode_set puts every byte outside 0x20 to 0x7E in
 * every set, and passes the others to in_set_ascii. in_set_ascii falls through from the widest set
 * to the narrower ones, so each set contains the next. append_percent_encoded writes one byte, and
 * percent_encode applies it to a whole string. percent_decode reverses the escapes.
 */
#include "url/percent_encode.hpp"

#include <optional>

namespace corvane::url {
namespace {

bool in_set_ascii(unsigned char c, EncodeSet set) {
  switch (set) {
    case EncodeSet::Unreserved:
      return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == '_' || c == '~');
    case EncodeSet::FormUrlencoded:
      // Each case adds its own characters and falls through, so FormUrlencoded contains Component,
      // Userinfo, Path and Query. The range from ' to ) covers ' ( and ).
      if (c == '!' || (c >= '\'' && c <= ')') || c == '~') return true;
      [[fallthrough]];
    case EncodeSet::Component:
      // The range from $ to & covers $ % and &.
      if ((c >= '$' && c <= '&') || c == '+' || c == ',') return true;
      [[fallthrough]];
    case EncodeSet::Userinfo:
      if (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') || c == '|')
        return true;
      [[fallthrough]];
    case EncodeSet::Path:
      if (c == '?' || c == '`' || c == '{' || c == '}') return true;
      [[fallthrough]];
    case EncodeSet::Query:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::SpecialQuery:
      // SpecialQuery is outside the chain. It adds only ' to Query.
      return c == '\'' || in_set_ascii(c, EncodeSet::Query);
    case EncodeSet::Fragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::C0Control:
      // C0Control adds no ASCII character; its bytes are all handled in in_encode_set.
      return false;
  }
  return false;
}

std::optional<unsigned> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // The space (0x20) passes this test and is left to each set, while DEL (0x7F) is always encoded.
  if (byte < 0x20 || byte > 0x7E) return true;
  return in_set_ascii(byte, set);
}

void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (!in_encode_set(byte, set)) {
    out += static_cast<char>(byte);
    return;
  }
  out += '%';
  // The high nibble comes first and then the low one, so 0xE9 becomes "%E9".
  out += kHex[byte >> 4];
  out += kHex[byte & 0xF];
}

std::string percent_encode(std::string_view bytes, EncodeSet set, bool space_as_plus) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // The space is checked before the set, because the form set would otherwise write it as "%20".
    if (space_as_plus && c == ' ') {
      out += '+';
    } else {
      append_percent_encoded(out, static_cast<unsigned char>(c), set);
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" needs two characters after it. "%4" at the end of the text is copied as it is.
    if (text[i] == '%' && i + 2 < text.size()) {
      const auto high = hex_value(text[i + 1]);
      const auto low = hex_value(text[i + 2]);
      if (high && low) {
        // Hex digits of either case are accepted, so "%2f" and "%2F" both give "/".
        out += static_cast<char>((*high << 4) | *low);
        i += 2;
        continue;
      }
    }
    // A malformed escape such as "%zz" is copied unchanged, one character at a time.
    out += text[i];
  }
  return out;
}

}  // namespace corvane::url
