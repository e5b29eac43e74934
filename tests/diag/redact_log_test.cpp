// The line redactor, one table per rule. Each case runs the whole line redactor, so
// the expectations also show that the other rules leave the text alone.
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

void expect_lines(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(redact_log_line(c.input, std::nullopt), c.expected) << "input: " << c.input;
  }
}

TEST(RedactLogLine, MarksUrlsThatStartAtANonWordCharacter) {
  expect_lines({
      {"see https://example.com/a?b=1 now", "see «url» now"},
      {"http://a http://b", "«url» «url»"},
      {"ftp://host/f and file:///tmp/x", "«url» and «url»"},
      {"http://a,b;c", "«url»"},
      // A letter, digit or "_" right before the prefix: no URL.
      {"xhttps://example.com", "xhttps://example.com"},
      {"1http://a.b", "1http://a.b"},
      {"_https://a.b", "_https://a.b"},
      {"éhttps://a.b", "éhttps://a.b"},
      // The URL stops before these characters, which stay.
      {"(https://a.example/x) done", "(«url») done"},
      {"\"http://a.b/c\"", "\"«url»\""},
      {"'ftp://host/f'", "'«url»'"},
      {"<file:///tmp/x>", "<«url»>"},
      {"[https://a.b]", "[«url»]"},
      {"https://a.b\tx", "«url»\tx"},
      {"https://a.b\u00A0x", "«url»\u00A0x"},
      // A bare prefix stays.
      {"https://", "https://"},
      {"go https:// x", "go https:// x"},
      {"https://)", "https://)"},
      // The prefixes are case-sensitive ("HTTPS" itself is an allowed symbol).
      {"HTTPS://a.b", "HTTPS://a.b"},
  });
}

TEST(RedactLogLine, MarksEmailAddressesUpToTheLastTwoLetterLabel) {
  expect_lines({
      {"mail bob.smith+x@example.co.uk now", "mail «email» now"},
      {"a@b.io,c@d.io", "«email»,«email»"},
      // The last label has fewer than two letters: matched up to the last dot that has two.
      {"a@b.cd.e", "«email».e"},
      {"a@b.c", "a@b.c"},
      {"a@b.c1", "a@b.c1"},
      {"a@b.cc1", "«email»1"},
      // The dot must follow at least one domain character.
      {"x@.com", "x@.com"},
      {"@example.com", "@example.com"},
      // A local part never reaches back into the address before it.
      {"a@b.cd.x@e.com", "«email»«email»"},
  });
}

TEST(RedactLogLine, MarksKeyLikeTokensOfTwentyCharactersBetweenBoundaries) {
  expect_lines({
      {"key abc123def456ghi7890 end", "key abc123def456ghi7890 end"},     // 19 characters stay
      {"key abc123def456ghi78901 end", "key «redacted» end"},             // 20 are a token
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrstuvwxy"},         // letters only
      {"id 1234567890123456789012345", "id 1234567890123456789012345"},   // digits only
      {"id 1234-5678-abcd-efgh-ijkl done", "id «redacted» done"},
      // The token ends at the last boundary: a trailing "-" stays.
      {"tok abcdefghij1234567890- x", "tok «redacted»- x"},
      // No boundary before the run ("_" is a word character), and too short for the long-run rule.
      {"x_abcdefghij1234567890 y", "x_abcdefghij1234567890 y"},
      // A later start after a "-" inside the run.
      {"_zzz-abcdefghij1234567890 ", "_zzz-«redacted» "},
      // No boundary after the run: a following non-ASCII letter is a word character.
      {"abcdefghij1234567890é", "abcdefghij1234567890é"},
  });
}

TEST(RedactLogLine, MarksLongMixedRunsEvenWithoutABoundary) {
  expect_lines({
      {"id abcd_efgh_ijkl_mnop_qrst_uvwx_1 end", "id abcd_efgh_ijkl_mnop_qrst_uvwx_1 end"},  // 31
      {"id abcd_efgh_ijkl_mnop_qrst_uvwx_12 end", "id «redacted» end"},                     // 32
      {"id abcd_efgh_ijkl_mnop_qrst_uvwx_yz end", "id abcd_efgh_ijkl_mnop_qrst_uvwx_yz end"},  // no digit
      {"1111_2222_3333_4444_5555_6666_7777_8888", "1111_2222_3333_4444_5555_6666_7777_8888"},  // no letter
      // 32 characters right after a word character: no leading boundary, still redacted.
      {"éabcdefghij1234567890abcdefghij12", "é«redacted»"},
      {"éabcdefghij1234567890abcdefghij1", "éabcdefghij1234567890abcdefghij1"},
  });
}

TEST(RedactLogLine, MarksUpperCaseSymbolsOutsideTheAllowList) {
  expect_lines({
      {"ERROR HTTP UTC", "ERROR HTTP UTC"},
      {"ETIMEDOUT BASE64 MD5 SIGPIPE CORVANE NSE", "ETIMEDOUT BASE64 MD5 SIGPIPE CORVANE NSE"},
      {"HTTP2 ERRORS", "«sym» «sym»"},
      {"WARNING: X1Y", "WARNING: «sym»"},
      {"ACME failed", "«sym» failed"},
      {"AT&T ok", "«sym» ok"},
      {"ABC123 ok", "«sym» ok"},
      {"-ACME-", "-«sym»-"},
      {"ok ABC", "ok «sym»"},
      {"ABCDEFGHIJKLMNOPQRST x", "«sym» x"},                   // 20 capitals
      {"ABCDEFGHIJKLMNOPQRSTU x", "ABCDEFGHIJKLMNOPQRSTU x"},  // 21 stay
      {"AB ok", "AB ok"},
      {"OS FD", "OS FD"},
      {"Acme ok", "Acme ok"},
      {"ACMe", "ACMe"},
      {"xACME", "xACME"},
      {"ABCD_", "ABCD_"},
      {"ÉCOLE", "ÉCOLE"},
      {"go X", "go X"},
  });
}

TEST(RedactLogLine, ReplacesTheHomeDirectoryFirst) {
  EXPECT_EQ(redact_log_line("at /home/al/x https://q.io a@b.io", "/home/al"), "at ~/x «url» «email»");
  EXPECT_EQ(redact_log_line("at /home/al/x", std::nullopt), "at /home/al/x");
}

TEST(RedactLogText, DropsExcludedLoggerLinesWithTheirLineBreak) {
  const std::vector<Case> cases = {
      {"a\nx corvane.tools y\nb", "a\nb"},
      {"x corvane.tools y\nb", "b"},
      {"a\nx corvane.browser y", "a"},
      {"a\nx corvane.tools y\n", "a\n"},
      {"corvane.tools y", "corvane.tools y"},
      {"a corvane.toolsx b", "a corvane.toolsx b"},
      {"", ""},
      {"a\n", "a\n"},
      {"\n\n", "\n\n"},
      {"a\r\nb", "a\r\nb"},
      {"ACME\nhttps://a.b", "«sym»\n«url»"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_log_text(c.input, std::nullopt), c.expected) << "input: " << c.input;
  }
}

TEST(RedactLogText, ReplacesInvalidUtf8First) {
  EXPECT_EQ(redact_log_text("a\xFF" "b", std::nullopt), "a\uFFFDb");
  EXPECT_EQ(redact_log_text("x \xE2\x82 y", std::nullopt), "x \uFFFD y");
  EXPECT_EQ(redact_log_line("\xED\xA0\x80", std::nullopt), "\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(redact_log_text("home \xC0/h", "/h"), "home \uFFFD~");
}

}  // namespace
}  // namespace corvane::diag
