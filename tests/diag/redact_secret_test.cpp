// The word redactor, one table per rule, with the explicit-home form so the
// environment does not matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diag/redact.hpp"

namespace corvane::diag {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

// Passing std::nullopt as the home keeps the environment's HOME out of every case.
void expect_words(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(redact_secret_tokens(c.input, std::nullopt), c.expected) << "input: " << c.input;
  }
}

TEST(RedactSecretTokens, RedactsTheWordAfterAKeyWord) {
  // A key word marks only the one word after it, and that word is redacted even when it is itself
  // a key word, which then marks the next. Words split at Unicode white space, including no-break
  // and ideographic spaces. A key word with nothing after it stays unchanged.
  expect_words({
      {"token abc", "token [redacted]"},
      {"Bearer xyz", "Bearer [redacted]"},
      {"Authorization: Bearer xyz", "Authorization: [redacted] [redacted]"},
      {"password: hunter2", "password: [redacted]"},
      {"my_key value", "my_key [redacted]"},
      {"my_token abc client_secret def", "my_token [redacted] client_secret [redacted]"},
      {"\"api_key\": \"v\"", "\"api_key\": [redacted]"},
      {"TOKEN abc", "TOKEN [redacted]"},
      {"token token abc", "token [redacted] [redacted]"},
      {"token a b", "token [redacted] b"},
      {"tokens abc", "tokens abc"},
      {"token", "token"},
      {"token ", "token "},
      {" token abc", " token [redacted]"},
      {"token\u00A0abc", "token\u00A0[redacted]"},
      {"token\u3000abc", "token\u3000[redacted]"},
  });
}

TEST(RedactSecretTokens, AnEmptyWordAfterAKeyWordLeavesTheSecretRedacted) {
  // An empty word between two separators, including a newline, keeps the mark, so the next real
  // word is still redacted.
  expect_words({
      {"token  abc", "token  [redacted]"},
      {"token\t\tabc def", "token\t\t[redacted] def"},
      {"password: \n hunter2 ok", "password: \n [redacted] ok"},
      {"a  b", "a  b"},
  });
}

TEST(RedactSecretTokens, ReplacesUrls) {
  // A word is a URL when it holds "://" or its JSON-escaped or percent-encoded form in either
  // letter case. The whole word then becomes [url], even with text before the scheme.
  expect_words({
      {"see https://x.io/a", "see [url]"},
      {"HTTPS://X", "[url]"},
      {"git+ssh://host/repo", "[url]"},
      {"see http:\\/\\/x.io\\/a", "see [url]"},
      {"{\"u\":\"https:\\/\\/x.io\"}", "[url]"},
      {"next=https%3A%2F%2Fx.io%2Fa", "[url]"},
      {"next=http%3a%2f%2fx.io", "[url]"},
      // Without a scheme separator a word is no URL, whatever it starts with.
      {"HTTP 200.", "HTTP 200."},
      {"core answered HTTP 503 Service Unavailable", "core answered HTTP 503 Service Unavailable"},
      {"http", "http"},
      {"httpd", "httpd"},
      {"https:", "https:"},
      {"http%3A", "http%3A"},
      {"htt", "htt"},
  });
}

TEST(RedactSecretTokens, ReplacesEmailAddresses) {
  // Per the table, a word needs both an "@" and a "." to count as an address.
  expect_words({
      {"mail a@b.c now", "mail [email] now"},
      {"a@b", "a@b"},
      {"a.b", "a.b"},
  });
}

TEST(RedactSecretTokens, ReplacesWordsCarryingASecretMarker) {
  // The whole word is redacted when a secret marker with its "=" appears anywhere in it, found
  // after full Unicode lower-casing; "authorization=" alone is no marker.
  expect_words({
      {"x?access_token=abc", "[redacted]"},
      {"API_KEY=xyz", "[redacted]"},
      {"Password=pw", "[redacted]"},
      {"client_secret=s", "[redacted]"},
      {"authorization=Basic", "authorization=Basic"},
      // Full Unicode lower-casing: the Kelvin sign lower-cases to "k".
      {"MY_\u212AEY=x", "[redacted]"},
  });
}

TEST(RedactSecretTokens, ReplacesLongHexAndKeyAlphabetWords) {
  // A word is redacted for holding at least 32 hex digits in total anywhere, or for being at least
  // 32 bytes drawn only from ASCII letters, digits and "/+=._-". One other character breaks the
  // second rule.
  expect_words({
      {"sha 0123456789abcdef0123456789ABCDEF", "sha [redacted]"},
      {"sha 0123456789abcdef0123456789ABCDE", "sha 0123456789abcdef0123456789ABCDE"},  // 31
      {"g0123456789abcdef:0123456789abcdef", "[redacted]"},  // hex counted anywhere in the word
      {"abcdefghijklmnopqrstuvwxyz/+=._-AB", "[redacted]"},
      {"abcdefghijklmnopqrstuvwxyz/+=._-", "[redacted]"},      // 32 bytes
      {"abcdefghijklmnopqrstuvwxyz/+=._", "abcdefghijklmnopqrstuvwxyz/+=._"},  // 31 bytes
      {"abcdefghijklmnopqrstuvwxyz!+=._-AB", "abcdefghijklmnopqrstuvwxyz!+=._-AB"},
      {"\u00C4bcdefghijklmnopqrstuvwxyz/+=._-AB", "\u00C4bcdefghijklmnopqrstuvwxyz/+=._-AB"},
  });
}

TEST(RedactSecretTokens, ReplacesTheHomeDirectoryFirst) {
  // The home is replaced before the other rules run, and its backslash form matches forward
  // slashes in any letter case.
  EXPECT_EQ(redact_secret_tokens("open /home/al/x now", "/home/al"), "open ~/x now");
  EXPECT_EQ(redact_secret_tokens("open C:/USERS/u/x", "C:\\Users\\u"), "open ~/x");
  EXPECT_EQ(redact_secret_tokens("open /home/al/x", std::nullopt), "open /home/al/x");
}

TEST(RedactSecretTokens, ReplacesInvalidUtf8First) {
  // Invalid bytes become U+FFFD before any rule runs, so the key word still marks the word made of
  // them.
  expect_words({
      {"token \xFF\xFE", "token [redacted]"},
      {"a\xC3", "a\uFFFD"},
      {"\xF0\x9F\x98 x", "\uFFFD x"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {"", ""},
  });
}

}  // namespace
}  // namespace corvane::diag
