#pragma once
// The self-test's output: one line per check on standard output, each written
// with one write(2) so a harness reading the pipe never sees half a line, and the
// small formatting rules of its details.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::acceptance {

using LineWriter = std::function<void(std::string_view line)>;

// Writes the line and a line feed to standard output in one write(2), finishing a partial one.
void write_stdout_line(std::string_view line);

// Writes "PASS <check> — <detail>" or "FAIL <check> — <detail>"; a failure adds one to `failures`.
void print_check(const LineWriter& write, std::uint64_t& failures, std::string_view check, bool passed,
                 std::string_view detail);

// CORVANE_ACCEPTANCE_HOLD_SECS: an unsigned decimal that fits 64 bits, one leading
// "+" allowed; anything else, or nothing, holds 10 seconds.
std::uint64_t parse_hold_seconds(const std::optional<std::string>& value);

// None, or Some("…") with the text escaped as a string literal.
std::string notice_literal(const std::optional<std::string>& notice);

// Standard error of the refusing intruder on one line: trimmed, line feeds as spaces.
std::string one_line(std::string_view text);

}  // namespace corvane::acceptance
