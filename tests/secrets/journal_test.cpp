// The journal's text form: what is written, and which texts recovery refuses.
#include <gtest/gtest.h>

#include "secrets/journal.hpp"
#include "support/nul_json_texts.hpp"

namespace corvane::secrets {
namespace {

TEST(Journal, IsCompactJsonInByteOrderWithNullForAbsentKeys) {
  const JournalEntries previous = {
      {"llm/LLM_MODEL", "model-old"}, {"gateway/EMAIL_PASSWORD", "pässwörd-😀"}, {"llm-provider/anthropic", std::nullopt},
      {"voice/Q", "quote \" backslash \\ newline \n nul " + std::string(1, '\0')}};
  // Keys come in byte order, so "llm-provider/" ('-' is 0x2D) sorts before "llm/" ('/' is 0x2F).
  // Absent values become null, non-ASCII text stays raw UTF-8, and quote, backslash, newline and
  // NUL are escaped.
  EXPECT_EQ(serialise_journal(previous),
            "{\"gateway/EMAIL_PASSWORD\":\"pässwörd-😀\",\"llm-provider/anthropic\":null,"
            "\"llm/LLM_MODEL\":\"model-old\",\"voice/Q\":\"quote \\\" backslash \\\\ newline \\n nul \\u0000\"}");
}

TEST(Journal, TextThatCannotBeWrittenIsAStagingFailure) {
  // A value that is not UTF-8 cannot become JSON text, so serialising reports the staging failure.
  EXPECT_EQ(serialise_journal({{"k", std::string("\xff")}}), std::unexpected(std::string("Cannot stage credential changes.")));
}

TEST(Journal, RefusedTexts) {
  // Refused: anything but a non-empty object of string or null values, trailing text, a BOM, blank
  // input, broken JSON, and any entry named host/credential-transaction-v1, the slot the journal
  // itself is stored in.
  const char* refused[] = {
      "{}", "[]", "5", "null", "\"text\"", "{\"a\":1}", "{\"a\":[\"x\"]}", "{\"a\":{}}", "{\"a\":true}",
      "{\"a\":\"x\"} x", "{\"a\":\"x\"}{}", "{\"host/credential-transaction-v1\":\"x\"}",
      "{\"a\":null,\"host/credential-transaction-v1\":null}", "\xEF\xBB\xBF{\"a\":\"x\"}", "", "   ",
      "{\"a\":\"x\"", "{'a':'x'}",
  };
  for (const char* text : refused) {
    EXPECT_EQ(parse_journal(text), std::nullopt) << text;
  }
  // A journal torn by a crash: a NUL byte anywhere makes it unreadable, even
  // after a whole journal.
  const std::string whole = R"({"a":"x","b":null})";
  ASSERT_NE(parse_journal(whole), std::nullopt);
  // Each variant is the whole journal with a NUL placed at a different point, labelled by where;
  // every one must be refused.
  for (const auto& nul : test::nul_json_texts(whole)) {
    EXPECT_EQ(parse_journal(nul.text), std::nullopt) << nul.where;
  }
}

TEST(Journal, AcceptedTexts) {
  struct Case {
    std::string text;
    JournalEntries entries;
  };
  const Case cases[] = {
      {" \n\t{\"a\":\"x\"}\r\n ", {{"a", "x"}}},
      {"{\"a\":\"first\",\"a\":\"last\"}", {{"a", "last"}}},
      {"{\"b\":null,\"a\":\"\"}", {{"a", ""}, {"b", std::nullopt}}},
      {"{\"a\":\"\\u0000\\ud83d\\ude00\"}", {{"a", std::string(1, '\0') + "😀"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_journal(c.text), c.entries) << c.text;
  }
}

}  // namespace
}  // namespace corvane::secrets
