#pragma once
// The diagnostic report's text: its rows, its sections and the pieces read from
// the core's answers. Pure functions; the builder gathers the inputs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::diagnostics {

inline constexpr std::string_view kOsName = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kArchName = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArchName = "aarch64";
#else
#error "unsupported processor architecture"
#endif
inline constexpr std::string_view kVaultName = "system keyring";

// What the running core told about itself; every part absent without a core.
struct CoreSummary {
  std::optional<std::string> version;
  std::optional<std::string> llm_line;      // "<provider> / <model> · key present: yes|no"
  std::optional<std::string> runtime_line;  // "uptime <n>s · mode <m> · caps_locked yes|no"
  std::vector<std::string> capability_lines;
};

// The "state.get" answer's data (status 200) into version, llm and runtime lines.
void read_state_answer(const nlohmann::json& data, CoreSummary& summary);
// The "providers.capability" answer's data (status 200): one line per provider.
std::vector<std::string> capability_lines_of(const nlohmann::json& data);
// "<name> OK" for a member that is true, "<name> NO" otherwise, in member order.
std::vector<std::string> collect_check_lines(const nlohmann::json& object);
// The "account" row: "signed out", or "<email> · <Google|Apple|Account> · since <date>".
std::string account_row_value(const nlohmann::json& summary);

struct ReportParts {
  std::string ref;
  std::string generated;  // local time "%Y-%m-%d %H:%M:%S %z"
  std::string app_version;
  unsigned app_build = 0;
  CoreSummary core;
  std::string account;
  std::string keys;
  std::string core_state;
  bool env_present = false;
  std::string data_dir;  // already with the home as "~"
  std::vector<std::string> app_events;
  std::vector<std::string> core_lines;
  std::string stderr_tail;  // already redacted
};

std::string assemble_report_text(const ReportParts& parts);

// Lines that leave the machine in the report pass the key-word pass too.
std::vector<std::string> with_key_words_redacted(std::vector<std::string> lines);
// The stderr tail through the line redactor and the key-word pass.
std::string redact_stderr_tail(std::string_view tail, std::optional<std::string_view> home);

}  // namespace corvane::diagnostics
