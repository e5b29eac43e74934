/*
 * The self-test's output helpers are the line writer, the PASS/FAIL formatter and small detail
 * formatters. print_check writes through an injected LineWriter, so the caller chooses where lines
 * go, and it adds one to the shared failure counter on each failed check. parse_hold_seconds,
 * notice_literal and one_line turn settings, notices and process error text into the detail
 * strings.
 */
#include "diagnostics/acceptance_lines.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "text/white_space.hpp"

namespace corvane::acceptance {

void write_stdout_line(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::size_t written = 0;
  while (written < text.size()) {
    // The loop retries after EINTR and carries on after a short write until the whole line is out.
    const auto n = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nobody reads any more: the exit code still tells the verdict
    written += static_cast<std::size_t>(n);
  }
}

void print_check(const LineWriter& write, std::uint64_t& failures, std::string_view check, bool passed,
                 std::string_view detail) {
  // The count goes up before the line is written, so a failure is counted even when the write is
  // lost.
  if (!passed) ++failures;
  std::string line = passed ? "PASS " : "FAIL ";
  line += check;
  line += " \u2014 ";
  line += detail;
  write(line);
}

std::uint64_t parse_hold_seconds(const std::optional<std::string>& value) {
  constexpr std::uint64_t kDefault = 10;
  if (!value || value->empty()) return kDefault;
  std::string_view digits(*value);
  // Only one "+" is removed. A lone "+" then hits the empty check below, and "-5" or "++5" fail
  // the digit loop, so all of them give the default.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return kDefault;
  for (const char c : digits) {
    if (c < '0' || c > '9') return kDefault;
  }
  std::uint64_t seconds = 0;
  // The digit loop has already ruled out signs and letters, so the remaining error is overflow.
  // For example, "18446744073709551616", which is 2^64, falls back to 10.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  if (error != std::errc() || end != digits.data() + digits.size()) return kDefault;
  return seconds;
}

std::string notice_literal(const std::optional<std::string>& notice) {
  if (!notice) return "None";
  std::string out = "Some(\"";
  const std::string& text = *notice;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // C1 controls are two bytes in UTF-8: 0xC2 then 0x80 to 0x9F.
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (static_cast<unsigned char>(c) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      char escaped[12];
      std::snprintf(escaped, sizeof escaped, "\\u{%x}", next);
      out += escaped;
      ++i;
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned char>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += "\")";
  return out;
}

std::string one_line(std::string_view text) {
  // Only line feeds are replaced, so a carriage return inside the text stays as it is.
  std::string line(text::trim_white_space(text));
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  return line;
}

}  // namespace corvane::acceptance
