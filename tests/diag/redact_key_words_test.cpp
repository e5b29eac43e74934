#include <gtest/gtest.h>

#include "diag/redact.hpp"

namespace corvane::diag {
namespace {

TEST(RedactKeyWordsLine, MarkersAndTheWordAfterAKeyWord) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"login password=hunter2 done", "login «redacted» done"},
      {"API_KEY=abcd1234efgh5678", "«redacted»"},
      {"Authorization: Bearer s3cret", "Authorization: «redacted» «redacted»"},
      {"token  s3cret", "token  «redacted»"},  // the empty word between two spaces keeps the flag
      {"client_secret: 'x' then y", "client_secret: «redacted» then y"},
      {"logger httpx GET /v1 200", "logger httpx GET /v1 200"},  // no URL rule here
      {"token", "token"},
      {"", ""},
      {"secret=\u00e9t\u00e9 apr\u00e8s", "«redacted» apr\u00e8s"},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(redact_key_words_line(line), expected) << line;
}

TEST(RedactKeyWordsLine, TheFlagStartsClearOnEachLine) {
  // Lines are passed one by one: a key word at a line's end does not reach the next line.
  EXPECT_EQ(redact_key_words_line("my token"), "my token");
  EXPECT_EQ(redact_key_words_line("value stays"), "value stays");
}

}  // namespace
}  // namespace corvane::diag
