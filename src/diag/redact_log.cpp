// The line redactor: logger filter, home directory, then URL, e-mail, key-like token,
// long-run and upper-case-symbol marks, each step on the output of the one before.
// Every step is a single left-to-right pass, so a line costs time linear in its length.
// Steps collect their (ascending, non-overlapping) spans first and then replace them.
// A text is redacted line by line into one output, through buffers that every line
// reuses: no copy of the whole text, no allocation per line, so a large log costs
// the same per byte as a small one.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "diag/redact.hpp"
#include "diag/redact_internal.hpp"
#include "diag/unicode_class.hpp"
#include "text/utf8.hpp"

namespace corvane::diag {
namespace {

constexpr std::u32string_view kUrlMark = U"\u00ABurl\u00BB";
constexpr std::u32string_view kEmailMark = U"\u00ABemail\u00BB";
constexpr std::u32string_view kRedactedMark = U"\u00ABredacted\u00BB";
constexpr std::u32string_view kSymbolMark = U"\u00ABsym\u00BB";

// Upper-case words the symbol mark keeps (exact, case-sensitive), sorted for lookup.
constexpr auto kSymbolAllowlist = [] {
  std::array<std::string_view, 94> words = {
      "INFO",   "DEBUG",   "WARN",     "WARNING", "ERROR",   "CRITICAL", "FATAL",   "TRACE",   "NOTSET",  "GET",
      "POST",   "PUT",     "DELETE",   "PATCH",   "HEAD",    "OPTIONS",  "HTTP",    "HTTPS",   "SSL",     "TLS",
      "TCP",    "UDP",     "DNS",      "URL",     "URI",     "API",      "SDK",     "CLI",     "RPC",     "JSON",
      "XML",    "HTML",    "CSV",      "PDF",     "UTF",     "ASCII",    "SHA",     "MD5",     "RSA",     "UUID",
      "JWT",    "OAUTH",   "PKCE",     "BASE64",  "MACOS",   "OSX",      "IOS",     "CPU",     "GPU",     "RAM",
      "PID",    "OS",      "FD",       "WAL",     "IPC",     "EACCES",   "ENOENT",  "EPIPE",   "EAGAIN",  "EEXIST",
      "EINVAL", "ETIMEDOUT", "SIGKILL", "SIGTERM", "SIGSEGV", "SIGABRT", "SIGINT",  "SIGPIPE", "CORVANE", "READY",
      "RESEARCH", "PAPER", "LIVE",     "MODE",    "OFF",     "ONLY",     "NONE",    "NULL",    "TRUE",    "FALSE",
      "YES",    "IPO",     "LLM",      "ENV",     "KEY",     "NSE",      "BSE",     "INR",     "USD",     "EUR",
      "GBP",    "IST",     "UTC",      "GMT"};
  std::sort(words.begin(), words.end());
  return words;
}();
static_assert(std::none_of(kSymbolAllowlist.begin(), kSymbolAllowlist.end(), [](auto w) { return w.empty(); }),
              "every one of the 94 allowed words is spelled out");

struct Span {
  std::size_t start;
  std::size_t end;
};

bool word_at(std::u32string_view s, std::size_t i) { return i < s.size() && is_word_char(s[i]); }

// Exactly one side of the position is a word character; outside the text counts as non-word.
bool boundary_at(std::u32string_view s, std::size_t pos) {
  const bool before = pos > 0 && word_at(s, pos - 1);
  return before != word_at(s, pos);
}

// The buffers one line is worked in; kept across the lines of a text.
struct LineBuffers {
  std::u32string chars;
  std::u32string spare;
  std::vector<Span> spans;
};

// Rebuilds the characters with each span replaced by the mark; without spans the
// characters stay where they are (most lines have nothing to mark).
void replace_spans(LineBuffers& buffers, std::u32string_view mark) {
  if (buffers.spans.empty()) return;
  const std::u32string_view in = buffers.chars;
  std::u32string& out = buffers.spare;
  out.clear();
  std::size_t copied = 0;
  for (const Span& span : buffers.spans) {
    out.append(in.substr(copied, span.start - copied));
    out.append(mark);
    copied = span.end;
  }
  out.append(in.substr(copied));
  buffers.chars.swap(out);
}

bool ends_url(char32_t c) {
  return is_whitespace(c) || c == U'"' || c == U'\'' || c == U')' || c == U'<' || c == U'>' || c == U']';
}

void find_urls(std::u32string_view s, std::vector<Span>& spans) {
  static constexpr std::u32string_view kPrefixes[] = {U"https://", U"http://", U"ftp://", U"file://"};
  spans.clear();
  std::size_t j = 0;
  while (j < s.size()) {
    if (j == 0 || !is_word_char(s[j - 1])) {
      const std::u32string_view rest = s.substr(j);
      const auto prefix = std::find_if(std::begin(kPrefixes), std::end(kPrefixes),
                                       [&](std::u32string_view p) { return rest.starts_with(p); });
      if (prefix != std::end(kPrefixes)) {
        const std::size_t body = j + prefix->size();
        std::size_t end = body;
        while (end < s.size() && !ends_url(s[end])) ++end;
        if (end > body) {
          spans.push_back({j, end});
          j = end;
          continue;
        }
      }
    }
    ++j;
  }
}

bool in_email_local(char32_t c) {
  return is_ascii_alnum(c) || c == U'%' || c == U'+' || c == U'-' || c == U'.' || c == U'_';
}
bool in_email_domain(char32_t c) { return is_ascii_alnum(c) || c == U'.' || c == U'-'; }

void find_emails(std::u32string_view s, std::vector<Span>& spans) {
  spans.clear();
  std::size_t previous_end = 0;
  for (std::size_t at = 0; at < s.size(); ++at) {
    if (s[at] != U'@') continue;
    std::size_t local_start = at;
    while (local_start > previous_end && in_email_local(s[local_start - 1])) --local_start;
    if (local_start == at) continue;

    std::size_t domain_end = at + 1;
    while (domain_end < s.size() && in_email_domain(s[domain_end])) ++domain_end;
    if (domain_end <= at + 2) continue;

    // The rightmost dot followed by at least two letters ends the address after its letters.
    for (std::size_t i = domain_end - 1; i >= at + 2; --i) {
      if (s[i] != U'.') continue;
      std::size_t letters_end = i + 1;
      while (letters_end < domain_end && is_ascii_letter(s[letters_end])) ++letters_end;
      if (letters_end - (i + 1) >= 2) {
        spans.push_back({local_start, letters_end});
        previous_end = letters_end;
        break;
      }
    }
  }
}

bool in_token_run(char32_t c) { return is_ascii_alnum(c) || c == U'-'; }

constexpr std::size_t kMinTokenLength = 20;

void find_key_tokens(std::u32string_view s, std::vector<Span>& spans) {
  spans.clear();
  std::size_t i = 0;
  while (i < s.size()) {
    if (!in_token_run(s[i])) {
      ++i;
      continue;
    }
    const std::size_t run_start = i;
    std::size_t run_end = i;
    while (run_end < s.size() && in_token_run(s[run_end])) ++run_end;

    // Suffix facts, so every start is judged in constant time: the run from a start
    // holds a letter (a digit) when the last letter (digit) of the run lies at or after it.
    std::size_t last_letter = 0;
    std::size_t last_digit = 0;
    bool any_letter = false;
    bool any_digit = false;
    for (std::size_t k = run_start; k < run_end; ++k) {
      if (is_ascii_letter(s[k])) any_letter = true, last_letter = k;
      if (is_ascii_digit(s[k])) any_digit = true, last_digit = k;
    }
    // The end tried first from the run's end downwards is the last boundary in the run,
    // the same for every start; a start takes it when it leaves at least 20 characters.
    std::size_t last_boundary = run_start;  // run_start itself never qualifies as an end
    for (std::size_t e = run_end; e > run_start; --e) {
      if (boundary_at(s, e)) {
        last_boundary = e;
        break;
      }
    }

    std::size_t next = run_end;
    if (any_letter && any_digit) {
      for (std::size_t start = run_start; start < run_end; ++start) {
        if (!is_ascii_alnum(s[start]) || !boundary_at(s, start)) continue;
        if (last_letter < start || last_digit < start) break;  // no later start qualifies either
        if (last_boundary >= start + kMinTokenLength) {
          spans.push_back({start, last_boundary});
          next = last_boundary;  // a run found there starts at that end, even inside this one
          break;
        }
      }
    }
    i = next;
  }
}

bool in_long_run(char32_t c) { return is_ascii_alnum(c) || c == U'_' || c == U'-'; }

constexpr std::size_t kMinLongRun = 32;

void find_long_runs(std::u32string_view s, std::vector<Span>& spans) {
  spans.clear();
  std::size_t i = 0;
  while (i < s.size()) {
    if (!in_long_run(s[i])) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    bool letter = false;
    bool digit = false;
    while (i < s.size() && in_long_run(s[i])) {
      letter = letter || is_ascii_letter(s[i]);
      digit = digit || is_ascii_digit(s[i]);
      ++i;
    }
    if (i - start >= kMinLongRun && letter && digit) spans.push_back({start, i});
  }
}

bool in_symbol(char32_t c) { return is_ascii_upper(c) || is_ascii_digit(c) || c == U'&'; }

constexpr std::size_t kMaxSymbolLength = 20;
constexpr std::size_t kMinSymbolLength = 3;

bool allowed_symbol(std::u32string_view candidate) {
  std::string ascii;
  for (char32_t c : candidate) ascii.push_back(static_cast<char>(c));
  return std::binary_search(kSymbolAllowlist.begin(), kSymbolAllowlist.end(), std::string_view(ascii));
}

// The symbols to mark; allowed ones are skipped over whole, like marked ones.
void find_symbols(std::u32string_view s, std::vector<Span>& spans) {
  spans.clear();
  std::size_t j = 0;
  while (j < s.size()) {
    const bool can_start =
        is_ascii_upper(s[j]) && j + 1 < s.size() && (j == 0 || !is_word_char(s[j - 1]));
    if (can_start) {
      std::size_t run = 1;
      while (run < kMaxSymbolLength && j + run < s.size() && in_symbol(s[j + run])) ++run;
      std::size_t length = 0;
      for (std::size_t l = run; l >= kMinSymbolLength; --l) {
        if (boundary_at(s, j + l)) {
          length = l;
          break;
        }
      }
      if (length > 0) {
        if (!allowed_symbol(s.substr(j, length))) spans.push_back({j, j + length});
        j += length;
        continue;
      }
    }
    ++j;
  }
}

bool excluded_line(std::string_view line) {
  return line.find(" corvane.tools ") != std::string_view::npos ||
         line.find(" corvane.browser ") != std::string_view::npos;
}

// Appends the redacted line to `out`.
void redact_valid_line_into(std::string& out, std::string_view line, std::optional<std::string_view> home,
                            LineBuffers& buffers) {
  std::string with_home;
  if (home) {
    with_home = replace_home_valid(line, *home);
    line = with_home;
  }
  text::decode_utf8_lossy_into(buffers.chars, line);
  find_urls(buffers.chars, buffers.spans);
  replace_spans(buffers, kUrlMark);
  find_emails(buffers.chars, buffers.spans);
  replace_spans(buffers, kEmailMark);
  find_key_tokens(buffers.chars, buffers.spans);
  replace_spans(buffers, kRedactedMark);
  find_long_runs(buffers.chars, buffers.spans);
  replace_spans(buffers, kRedactedMark);
  // Marks written by this last step are never scanned again: its spans come from its input.
  find_symbols(buffers.chars, buffers.spans);
  replace_spans(buffers, kSymbolMark);
  for (const char32_t c : buffers.chars) text::append_utf8(out, c);
}

}  // namespace

std::string redact_log_line(std::string_view line, std::optional<std::string_view> home) {
  const std::string valid_home = home ? text::utf8_lossy(*home) : std::string();
  const std::string valid_line = text::utf8_lossy(line);
  LineBuffers buffers;
  std::string out;
  out.reserve(valid_line.size());
  redact_valid_line_into(out, valid_line, home ? std::optional<std::string_view>(valid_home) : std::nullopt, buffers);
  return out;
}

std::string redact_log_line(std::string_view line) {
  const auto home = user_home_text();
  return redact_log_line(line, home ? std::optional<std::string_view>(*home) : std::nullopt);
}

std::string redact_log_text(std::string_view text, std::optional<std::string_view> home) {
  const std::string valid_home = home ? text::utf8_lossy(*home) : std::string();
  const auto home_arg = home ? std::optional<std::string_view>(valid_home) : std::nullopt;

  std::string out;
  out.reserve(text.size());
  LineBuffers buffers;
  std::string lossy_line;
  bool first_kept = true;
  std::string_view rest = text;
  while (true) {
    const std::size_t newline = rest.find('\n');
    std::string_view line = rest.substr(0, newline);
    // A newline byte never belongs to a multi-byte sequence, so lines cut from the
    // raw bytes get exactly the replacements that the whole text would.
    if (!text::is_valid_utf8(line)) {
      lossy_line = text::utf8_lossy(line);
      line = lossy_line;
    }
    if (!excluded_line(line)) {
      if (!first_kept) out.push_back('\n');
      redact_valid_line_into(out, line, home_arg, buffers);
      first_kept = false;
    }
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  return out;
}

std::string redact_log_text(std::string_view text) {
  const auto home = user_home_text();
  return redact_log_text(text, home ? std::optional<std::string_view>(*home) : std::nullopt);
}

}  // namespace corvane::diag
