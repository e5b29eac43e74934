// UTF-16 lengths of UTF-8 text and Unicode white-space trimming and splitting.
#include <gtest/gtest.h>

#include "text/utf16_length.hpp"
#include "text/white_space.hpp"

namespace corvane::text {
namespace {

// utf16_length counts UTF-16 code units, or gives nullopt for ill-formed UTF-8. The emoji lies
// outside the Basic Multilingual Plane and needs a surrogate pair, so it counts 2. The embedded
// NUL counts like any other character, which is why that string is built with an explicit length.
TEST(Utf16Length, CountsCodeUnits) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"", 0}, {"abc", 3}, {"é", 1}, {"€", 1}, {"😀", 2}, {std::string("a\0b", 3), 3},
      {"\xC3", std::nullopt}, {"\xED\xA0\x80", std::nullopt}, {"\xC0\xAF", std::nullopt}, {"\xF4\x90\x80\x80", std::nullopt},
  };
  for (const auto& [text, units] : cases) EXPECT_EQ(utf16_length(text), units) << text;
}

TEST(WhiteSpace, TrimsUnicodeWhiteSpaceAtBothEnds) {
  // Trimming removes the ASCII controls from tab to carriage return, next line and the Unicode
  // space separators, but keeps zero-width space. An ill-formed byte stays, with only the spaces
  // around it removed.
  const std::pair<std::string, std::string> cases[] = {
      {"  x  ", "x"},
      {"\t\n\v\f\r x \u0085", "x"},
      {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000x y\u3000", "x y"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero-width space is not white space
      {"   ", ""},
      {"", ""},
      {" \xFF ", "\xFF"},
  };
  for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

TEST(WhiteSpace, SplitsIntoWordsAtRunsOfWhiteSpace) {
  using Words = std::vector<std::string_view>;
  // Words are views into the input, so the text must outlive them. A run mixing ASCII and Unicode
  // white space counts as one separator. Text made only of white space gives no words.
  const std::pair<std::string, Words> cases[] = {
      {"GET /kite HTTP/1.1\r\n", {"GET", "/kite", "HTTP/1.1"}},
      {"GET  \t/x\u3000\u00a0y", {"GET", "/x", "y"}},
      {"  lead and trail  ", {"lead", "and", "trail"}},
      {"\u200bx\u200b y", {"\u200bx\u200b", "y"}},  // zero-width space is not white space
      {"a\xFF b", {"a\xFF", "b"}},
      {" \r\n ", {}},
      {"", {}},
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(split_white_space_words(text), words) << text;
}

}  // namespace
}  // namespace corvane::text
