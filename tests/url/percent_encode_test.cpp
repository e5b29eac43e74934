// Query values of the addresses the host builds (Kite revocation, Kite and
// Google sign-in pages): unreserved bytes stay, all others are escaped in upper
// case, a space is %20 and never "+".
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "url/percent_encode.hpp"

namespace corvane::url {
namespace {

TEST(PercentEncode, UnreservedQueryValueRows) {
  const std::pair<std::string, std::string> rows[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"a b", "a%20b"},
      {"a/b", "a%2Fb"},
      {"a=b", "a%3Db"},
      {"a+b", "a%2Bb"},
      {"\xC3\xA9", "%C3%A9"},
      {"token\r\nX: y", "token%0D%0AX%3A%20y"},
      {"", ""},
      {"http://127.0.0.1:5/callback", "http%3A%2F%2F127.0.0.1%3A5%2Fcallback"},
      {"openid email profile", "openid%20email%20profile"},
      {"AZaz09-._~!*'()", "AZaz09-._~%21%2A%27%28%29"},
  };
  for (const auto& [text, encoded] : rows) EXPECT_EQ(percent_encode(text, EncodeSet::Unreserved), encoded) << text;
}

}  // namespace
}  // namespace corvane::url
