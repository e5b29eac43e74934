#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.hpp"

namespace corvane::text {
namespace {

TEST(Utf8, EachIllFormedSubpartBecomesOneReplacementCharacter) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain ascii", "plain ascii"},
      {"\u00E9\u20AC\U0001F600", "\u00E9\u20AC\U0001F600"},  // valid text is copied
      {"\xFF", "\uFFFD"},
      {"a\x80" "b", "a\uFFFDb"},                 // lone continuation byte
      {"\xC0\xAF", "\uFFFD\uFFFD"},              // overlong lead never starts a sequence
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},    // overlong three-byte form
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},    // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE2\x82", "\uFFFD"},                    // truncated sequence: one replacement
      {"\xF0\x9F\x98 x", "\uFFFD x"},
      {"\xE2\x82\xE2\x82\xAC", "\uFFFD\u20AC"},  // the next lead byte restarts decoding
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.input), c.expected);
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected);
    EXPECT_EQ(encode_utf8(decode_utf8_lossy(c.input)), c.expected);
  }
}

}  // namespace
}  // namespace corvane::text
