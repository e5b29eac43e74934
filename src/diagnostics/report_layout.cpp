/*
 * Builds the plain-text diagnostic report from the core's JSON answers and the parts the builder
 * gathers. Small readers (text_or, is_true, whole_seconds) turn a missing or mistyped member into
 * a fallback value, so an answer of the wrong shape still produces text. read_state_answer,
 * capability_lines_of and account_row_value format those answers into row values.
 * assemble_report_text lays them out as padded header rows followed by the event, log and stderr
 * sections. The redaction helpers run the key-word pass over lines before they go into the report.
 */
#include "diagnostics/report_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "diag/redact.hpp"
#include "text/unicode_text.hpp"

namespace corvane::diagnostics {
namespace {

constexpr std::string_view kDash = "\u2014";
constexpr std::string_view kDot = " \u00b7 ";

// Returns the member only when the value is an object and the member is a string. A number or null
// under the key also gives the fallback.
std::string text_or(const nlohmann::json& object, const char* key, std::string_view fallback) {
  if (object.is_object()) {
    const auto found = object.find(key);
    if (found != object.end() && found->is_string()) return found->get<std::string>();
  }
  return std::string(fallback);
}

// Only a real boolean true counts, so the string "true" or the number 1 reads as false.
bool is_true(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

// A JSON number truncated toward zero, saturating at the 64-bit range; 0 for anything else.
std::int64_t whole_seconds(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return 0;
  // nlohmann::json stores non-negative integers read from text as unsigned, so this branch only
  // sees negative integers and the next branch handles the rest.
  if (found->is_number_integer() && !found->is_number_unsigned()) return found->get<std::int64_t>();
  if (found->is_number_unsigned()) {
    // For example, 18446744073709551615 exceeds the int64 maximum and saturates to
    // 9223372036854775807.
    const auto value = found->get<std::uint64_t>();
    return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(value);
  }
  const double value = std::trunc(found->get<double>());
  if (std::isnan(value)) return 0;
  // This double literal rounds to 2^63, which int64 cannot hold, so equal or above saturates, and
  // infinity lands here too. The lower bound -2^63 is exact. For example, 42.9 gives 42 and -3.7
  // gives -3.
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The label padded to 14 characters, one space, the value.
void row(std::string& out, std::string_view label, std::string_view value) {
  out += label;
  // A label of 14 or more characters is not cut and only gets the single space, so its value
  // shifts right. For example, "generated" (9 characters) gets 5 padding spaces plus 1, and the
  // value starts at column 15.
  if (label.size() < 14) out.append(14 - label.size(), ' ');
  out += ' ';
  out += value;
  out += '\n';
}

// Lets the line-building expressions below append string_view constants such as kDot to a
// std::string with +.
std::string operator+(std::string text, std::string_view more) { return text.append(more); }

}  // namespace

void read_state_answer(const nlohmann::json& data, CoreSummary& summary) {
  if (data.is_object()) {
    const auto version = data.find("version");
    if (version != data.end() && version->is_string()) summary.version = version->get<std::string>();
  }
  const nlohmann::json none;
  // A missing "llm" member reads as a null JSON, so provider and model show "?" and the key reads
  // "no". For example, {"version":"1.2"} gives "? / ? · key present: no".
  const nlohmann::json& llm = data.is_object() && data.contains("llm") ? data.at("llm") : none;
  summary.llm_line = text_or(llm, "provider", "?") + " / " + text_or(llm, "model", "?") + kDot + "key present: " +
                     (is_true(llm, "key_set") ? "yes" : "no");
  // For example, {"uptime_s":12.9} with no mode gives "uptime 12s · mode — · caps_locked no". The
  // version stays unset when absent, but both lines are always set.
  summary.runtime_line = "uptime " + std::to_string(whole_seconds(data, "uptime_s")) + "s" + kDot + "mode " +
                         text_or(data, "mode", kDash) + kDot + "caps_locked " +
                         (is_true(data, "caps_locked") ? "yes" : "no");
}

std::vector<std::string> collect_check_lines(const nlohmann::json& object) {
  std::vector<std::string> lines;
  if (!object.is_object()) return lines;
  for (const auto& [name, value] : object.items()) {
    // Any value that is not boolean true reports NO, so {"stream":"yes"} gives "stream NO".
    lines.push_back(name + (value.is_boolean() && value.get<bool>() ? " OK" : " NO"));
  }
  return lines;
}

std::vector<std::string> capability_lines_of(const nlohmann::json& data) {
  std::vector<std::string> lines;
  if (!data.is_object()) return lines;
  const auto providers = data.find("providers");
  if (providers == data.end() || !providers->is_array()) return lines;
  for (const auto& element : *providers) {
    std::vector<std::string> checks;
    if (element.is_object() && element.contains("capabilities")) checks = collect_check_lines(element.at("capabilities"));
    // Sorting the finished lines fixes their order whatever the core sent. A provider without a
    // capabilities object yields an empty tail, e.g. "p · s · ".
    std::sort(checks.begin(), checks.end());
    lines.push_back(text_or(element, "provider", "?") + kDot + text_or(element, "status", "?") + kDot +
                    join(checks, kDot));
  }
  return lines;
}

std::string account_row_value(const nlohmann::json& summary) {
  if (!summary.is_object()) return "signed out";
  const std::string provider = text_or(summary, "provider", "");
  // Any provider string other than the two known ones, including a missing one, shows "Account".
  const std::string label = provider == "google" ? "Google" : provider == "apple" ? "Apple" : "Account";
  const std::string since = diag::format_since_date(text_or(summary, "connected_since", ""));
  return text_or(summary, "email", "") + kDot + label + kDot + "since " + since;
}

std::string assemble_report_text(const ReportParts& parts) {
  std::string out = "=== CORVANE DIAGNOSTIC REPORT ===\n";
  row(out, "ref", parts.ref);
  row(out, "generated", parts.generated);
  row(out, "app / core", parts.app_version + " (build " + std::to_string(parts.app_build) + ") / " +
                            parts.core.version.value_or("not running"));
  row(out, "os", std::string(kOsName) + kDot + kArchName);
  row(out, "account", parts.account);
  row(out, "llm", parts.core.llm_line.value_or("unknown"));
  row(out, "keys", parts.keys);
  // The runtime line follows the core state only when the state answer was read; otherwise the row
  // shows the core state alone.
  row(out, "core", parts.core.runtime_line ? parts.core_state + std::string(kDot) + *parts.core.runtime_line
                                           : parts.core_state);
  row(out, ".env", parts.env_present ? "present" : "absent");
  row(out, "data dir", parts.data_dir);
  row(out, "vault", kVaultName);
  for (const auto& line : parts.core.capability_lines) row(out, "capability", line);

  out += "\n=== APP EVENTS (last " + std::to_string(parts.app_events.size()) + ") ===\n";
  out += parts.app_events.empty() ? "(none recorded this launch)\n" : join(parts.app_events, "\n") + "\n";
  out += "\n=== CORE LOG (last " + std::to_string(parts.core_lines.size()) + " eligible lines) ===\n";
  out += parts.core_lines.empty() ? "(no core log yet)\n" : join(parts.core_lines, "\n") + "\n";
  out += "\n=== CORE STDERR (last 32 KB) ===\n";
  // A tail of only whitespace counts as empty and prints the placeholder. Otherwise the trimmed
  // text ends with exactly one newline.
  const std::string_view tail = text::trim_unicode_space(parts.stderr_tail);
  out += tail.empty() ? std::string("(clean \u2014 the core has not written to stderr)\n") : std::string(tail) + "\n";
  out += "\n=== END " + parts.ref + " ===\n";
  return out;
}

std::vector<std::string> with_key_words_redacted(std::vector<std::string> lines) {
  for (auto& line : lines) line = diag::redact_key_words_line(line);
  return lines;
}

std::string redact_stderr_tail(std::string_view tail, std::optional<std::string_view> home) {
  // Runs the whole-text redactor first, then applies the key-word pass line by line and keeps each
  // newline in place.
  const std::string redacted = diag::redact_log_text(tail, home);
  std::string out;
  std::size_t start = 0;
  while (true) {
    const auto end = redacted.find('\n', start);
    // On the last piece end is npos, so substr takes the rest of the text. A trailing newline
    // therefore yields a final empty line: "a\n" gives "a", then "\n", then "".
    out += diag::redact_key_words_line(std::string_view(redacted).substr(start, end - start));
    if (end == std::string::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace corvane::diagnostics
