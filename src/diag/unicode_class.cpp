/*
 * Unicode scalars are classified and UTF-8 text is lower-cased with ICU, and values below 0x80 are
 * answered without calling it. is_word_char and is_whitespace decide ASCII by code or table and
 * other scalars by ICU properties. to_lower_full lower-cases all-ASCII text in place. Other text
 * goes from UTF-8 to UTF-16, through root-locale lower-casing, and back to UTF-8, and if any ICU
 * step reports failure the input is returned unchanged.
 */
#include "diag/unicode_class.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <vector>

namespace corvane::diag {
namespace {

bool ascii_word_char(char32_t c) { return is_ascii_alnum(c) || c == U'_'; }

// Text of the redactors is mostly ASCII: answer those from a table.
constexpr std::array<bool, 128> kAsciiWhitespace = [] {
  std::array<bool, 128> table{};
  // The table is indexed by the byte value and covers the six ASCII White_Space characters,
  // including vertical tab and form feed.
  for (char c : {'\t', '\n', '\v', '\f', '\r', ' '}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

}  // namespace

bool is_word_char(char32_t c) {
  // Below 0x80 a word character is only an ASCII letter, an ASCII digit or "_".
  if (c < 0x80) return ascii_word_char(c);
  const auto scalar = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(scalar);
  // Non-alphabetic scalars still count as word characters when ICU gives them a numeric category,
  // such as a superscript two (No).
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_whitespace(char32_t c) {
  if (c < 0x80) return kAsciiWhitespace[c];
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string to_lower_full(std::string_view utf8) {
  bool ascii = true;
  // A single byte at 0x80 or above sends the whole string through ICU.
  for (char ch : utf8) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    std::string out(utf8);
    for (char& ch : out) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return out;
  }

  UErrorCode status = U_ZERO_ERROR;
  // UTF-16 never needs more code units than the UTF-8 has bytes. The extra unit leaves room for
  // the terminator, and invalid sequences become U+FFFD.
  std::vector<UChar> utf16(utf8.size() + 1);
  int32_t utf16_length = 0;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &utf16_length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return std::string(utf8);

  // Full lower-casing can lengthen the text (U+0130 becomes two code units).
  std::vector<UChar> lower(static_cast<std::size_t>(utf16_length) * 3 + 1);
  status = U_ZERO_ERROR;
  // The buffer is three times the input, which leaves room for the growth that full lower-casing
  // can cause.
  const int32_t lower_length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), utf16.data(),
                                            utf16_length, "", &status);
  if (U_FAILURE(status)) return std::string(utf8);

  // One UTF-16 unit becomes at most 3 UTF-8 bytes, and a surrogate pair of 2 units becomes 4, so 3
  // bytes per unit always fits.
  std::string out(static_cast<std::size_t>(lower_length) * 3, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length, lower.data(), lower_length, &status);
  if (U_FAILURE(status)) return std::string(utf8);
  // The string is cut back to the bytes actually written.
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

}  // namespace corvane::diag
