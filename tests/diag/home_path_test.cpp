/*
 * Tests home-directory handling. redact_home_path replaces a given home with "~", and
 * user_profile_dir and user_home_text read HOME. The redactors pick up that home from the
 * environment. format_since_date turns a Unix-seconds string into a UTC day, or into an em dash.
 * ScopedEnv sets or unsets HOME for each case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "diag/redact.hpp"
#include "support/test_files.hpp"

namespace corvane::diag {
namespace {

using corvane::test::ScopedEnv;

TEST(RedactHomePath, ReplacesEveryFormOfTheHomeInAnyAsciiCase) {
  struct Case {
    std::string text;
    std::string home;
    std::string expected;
  };
  // A home with backslashes also matches in its doubled and forward-slash forms; a home without
  // backslashes has one form. ASCII letters match in any case, other letters only exactly, and an
  // empty home changes nothing. Matching resumes one character on after a failed start, so "aaab
  // aaaab" gives "~ a~".
  const std::vector<Case> cases = {
      {"open C:\\\\Users\\\\u\\\\file", "C:\\Users\\u", "open ~\\\\file"},  // doubled backslashes (JSON)
      {"open c:/users/U/x", "C:\\Users\\u", "open ~/x"},                   // forward slashes
      {"open C:\\USERS\\u\\x", "C:\\Users\\u", "open ~\\x"},               // plain
      {"A C:\\Users\\u B c:/USERS/u", "C:\\Users\\u", "A ~ B ~"},
      {"a /home/al/x /HOME/AL", "/home/al", "a ~/x ~"},  // no backslash: one form, replaced once
      {"/home/al/home/al", "/home/al", "~~"},
      {"/home/é/x /home/É/x", "/home/é", "~/x /home/É/x"},  // only ASCII letters fold
      {"unchanged", "", "unchanged"},
      {"aaab aaaab", "aaab", "~ a~"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(redact_home_path(c.text, c.home), c.expected) << "text: " << c.text << " home: " << c.home;
  }
}

TEST(UserHome, ComesFromHomeWithoutTrailingSlashes) {
  struct Case {
    std::optional<std::string> home;
    std::optional<std::string> profile_dir;
    std::optional<std::string> home_text;
  };
  // The profile directory is HOME as given. The home text drops trailing slashes and is absent
  // when only slashes remain. An empty, unset or non-UTF-8 HOME gives neither.
  const std::vector<Case> cases = {
      {"/home/u", "/home/u", "/home/u"},
      {"/home/u/", "/home/u/", "/home/u"},
      {"/home/u//", "/home/u//", "/home/u"},
      {"/", "/", std::nullopt},  // would turn every "/" into "~"
      {"//", "//", std::nullopt},
      {"", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"/home/\xFF", std::nullopt, std::nullopt},  // not UTF-8: absent
  };
  for (const Case& c : cases) {
    const ScopedEnv env("HOME", c.home);
    const auto dir = user_profile_dir();
    EXPECT_EQ(dir ? std::optional<std::string>(dir->string()) : std::nullopt, c.profile_dir)
        << "HOME=" << c.home.value_or("<unset>");
    EXPECT_EQ(user_home_text(), c.home_text) << "HOME=" << c.home.value_or("<unset>");
  }
}

TEST(UserHome, IsWhatTheRedactorsReplace) {
  {
    const ScopedEnv env("HOME", "/home/tester/");
    // All three redactors read HOME with its trailing slash trimmed; redact_log_text also matches
    // the upper-case form.
    EXPECT_EQ(redact_secret_tokens("at /home/tester/x"), "at ~/x");
    EXPECT_EQ(redact_log_text("at /HOME/tester/x"), "at ~/x");
    EXPECT_EQ(redact_log_line("at /home/tester"), "at ~");
  }
  {
    const ScopedEnv env("HOME", "/");
    // With HOME "/" there is no home text, so slashes are left alone.
    EXPECT_EQ(redact_secret_tokens("a/b /c"), "a/b /c");
    EXPECT_EQ(redact_log_text("a/b /c"), "a/b /c");
  }
}

TEST(FormatSinceDate, FormatsUnixSecondsAsAUtcDate) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Accepted input is an optional single "+" or "-" followed by digits only, within years 1
  // through 9999. A negative value rounds down to the previous day, so -1 falls on the last day
  // before the epoch. Overflow, blanks and any other text give the em dash.
  const std::vector<Case> cases = {
      {"1700000000", "14 Nov 2023"},
      {"+1700000000", "14 Nov 2023"},
      {"0", "1 Jan 1970"},
      {"86399", "1 Jan 1970"},
      {"-1", "31 Dec 1969"},
      {"951782400", "29 Feb 2000"},
      {"-62135596800", "1 Jan 0001"},
      {"253402300799", "31 Dec 9999"},
      {"-62135596801", "\u2014"},
      {"253402300800", "\u2014"},
      {"9223372036854775807", "\u2014"},
      {"9223372036854775808", "\u2014"},  // overflow
      {"", "\u2014"},
      {"abc", "\u2014"},
      {" 1", "\u2014"},
      {"1 ", "\u2014"},
      {"1.5", "\u2014"},
      {"--1", "\u2014"},
      {"+-1", "\u2014"},
      {"++1", "\u2014"},
      {"+", "\u2014"},
      {"-", "\u2014"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_since_date(c.input), c.expected) << "input: " << c.input;
}

}  // namespace
}  // namespace corvane::diag
