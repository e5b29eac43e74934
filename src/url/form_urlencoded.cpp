/*
 * Parses and writes form-encoded pairs. parse_form cuts the input into pieces and passes each name
 * and value through decode_form_text. serialize_form passes them through encode_form_text and
 * joins them with "=" and "&", so that serialising the pairs and then parsing the result gives the
 * same pairs back.
 */
#include "url/form_urlencoded.hpp"

#include <algorithm>

#include "url/percent_encode.hpp"
#include "text/utf8.hpp"

namespace corvane::url {
namespace {

std::string decode_form_text(std::string_view text) {
  // The "+" is turned into a space before percent decoding, so an escaped "%2B" still decodes to a
  // literal "+".
  std::string plus_as_space(text);
  std::ranges::replace(plus_as_space, '+', ' ');
  // Decoded bytes need not be valid UTF-8 (for example "%FF"), so they are made lossy UTF-8 after
  // decoding.
  return corvane::text::utf8_lossy(percent_decode(plus_as_space));
}

std::string encode_form_text(std::string_view text) {
  // The true flag turns a space into "+". A literal "+" is in the FormUrlencoded set, so it
  // becomes "%2B" and cannot be read back as a space.
  return percent_encode(corvane::text::utf8_lossy(text), EncodeSet::FormUrlencoded, true);
}

}  // namespace

FormPairs parse_form(std::string_view input) {
  FormPairs pairs;
  std::size_t start = 0;
  // The <= lets the text after the last "&" be read. When start equals the size, the piece is
  // empty and skipped, and start then passes the size, which ends the loop.
  while (start <= input.size()) {
    // find returns npos when no "&" remains; clamping it to the size makes the piece run to the
    // end.
    const std::size_t amp = std::min(input.find('&', start), input.size());
    const std::string_view piece = input.substr(start, amp - start);
    start = amp + 1;
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    const std::string_view name = piece.substr(0, eq);
    // "a" gives ("a", "") and "a=b=c" gives ("a", "b=c"), because only the first "=" splits.
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    pairs.emplace_back(decode_form_text(name), decode_form_text(value));
  }
  return pairs;
}

std::string serialize_form(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    out += encode_form_text(name);
    out += '=';
    out += encode_form_text(value);
  }
  return out;
}

}  // namespace corvane::url
