#pragma once
// The redactors that make log text safe to keep or to hand to a user for support.
//
// Every function takes any bytes: ill-formed UTF-8 is replaced by U+FFFD first,
// so the output is always valid UTF-8. None of them fails.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::diag {

// Line redactor for log-shaped text: drops the lines of the noisy loggers, replaces
// the home directory by "~" and marks URLs, e-mail addresses, key-like tokens and
// unknown upper-case symbols ("«url»", "«email»", "«redacted»", "«sym»").
std::string redact_log_text(std::string_view text, std::optional<std::string_view> home);
// The same with the current home directory (`user_home_text`).
std::string redact_log_text(std::string_view text);

// One line of `redact_log_text`, without the logger filter.
std::string redact_log_line(std::string_view line, std::optional<std::string_view> home);
std::string redact_log_line(std::string_view line);

// Word redactor for free text: "[url]", "[email]", "[redacted]", and the word after
// a key word such as "token" or "password". Uses the current home directory.
std::string redact_secret_tokens(std::string_view text);
// The same with an explicit home directory (absent: no home replacement).
std::string redact_secret_tokens(std::string_view text, std::optional<std::string_view> home);

// A pass for log lines that leave the machine (the diagnostic report), run after
// the line redactor: a word holding "token=", "password=", "_key=" or "secret=",
// and the next non-empty word after a key word ("token", "Bearer", "password:"),
// become "«redacted»". The key-word flag starts clear on each line. Nothing else
// changes, so layout and line count stay.
std::string redact_key_words_line(std::string_view line);

// Replaces the home directory, in its doubled-backslash, forward-slash and plain
// forms, by "~", ignoring ASCII case. An empty home leaves the text unchanged.
std::string redact_home_path(std::string_view text, std::string_view home);

// The user's home directory: HOME when it is set and valid UTF-8.
std::optional<std::filesystem::path> user_profile_dir();
// The home directory as the redactors match it: trailing "/" removed; a home that is
// empty or "/" counts as absent (it would turn every "/" into "~").
std::optional<std::string> user_home_text();

// Unix seconds as decimal text (one optional sign) formatted "14 Nov 2023" in UTC;
// "—" for anything that does not parse or lies outside the years 1 to 9999.
std::string format_since_date(std::string_view unix_seconds);

}  // namespace corvane::diag
