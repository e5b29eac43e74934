// Query values of the addresses the host builds (Kite revocation, Kite and
// Google sign-in pages): unreserved bytes stay, all others are escaped in upper
// case, a space is %20 and never "+".
#include <gtest/gtest.h>

#include "net/percent_encode.hpp"

namespace corvane::net {
namespace {

TEST(PercentEncode, QueryValueRows) {
  const std::pair<std::string, std::string> rows[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a/b", "a%2Fb"},
      {"a=b", "a%3Db"},
      {"a+b", "a%2Bb"},
      {"\xC3\xA9", "%C3%A9"},
      {"token\r\nX: y", "token%0D%0AX%3A%20y"},
      {"", ""},
  };
  for (const auto& [text, encoded] : rows) EXPECT_EQ(percent_encode(text), encoded) << text;
}

}  // namespace
}  // namespace corvane::net
