#include "text/white_space.hpp"

#include "text/utf8.hpp"

namespace corvane::text {

bool is_unicode_white_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
  // One forward pass: where the first and the last character that is not
  // white space begin and end. An ill-formed byte decodes to U+FFFD, which is
  // not white space, so it stays.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar scalar = decode_utf8_at(text, pos);
    if (!is_unicode_white_space(scalar.value)) {
      if (begin == text.size()) begin = pos;
      end = pos + scalar.length;
    }
    pos += scalar.length;
  }
  if (begin == text.size()) return text.substr(text.size());
  return text.substr(begin, end - begin);
}

std::vector<std::string_view> split_white_space_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = text.size();  // the start of the word being read, or none
  for (std::size_t pos = 0; pos < text.size();) {
    const DecodedScalar scalar = decode_utf8_at(text, pos);
    if (is_unicode_white_space(scalar.value)) {
      if (start != text.size()) words.push_back(text.substr(start, pos - start));
      start = text.size();
    } else if (start == text.size()) {
      start = pos;
    }
    pos += scalar.length;
  }
  if (start != text.size()) words.push_back(text.substr(start));
  return words;
}

}  // namespace corvane::text
