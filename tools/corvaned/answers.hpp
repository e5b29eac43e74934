#pragma once
// The stand-in's canned answers, embedded at build time from tools/corvaned/answers.
// `<op>.json` answers an op by default; `<op>.<variant>.json` is served when the
// scenario names that variant for the op ("answers": {"<op>": "<variant>"}), and a
// list of variants ("answers": {"<op>": ["running", "complete"]}) answers the op's
// successive requests in turn, the last one repeating. "default" names `<op>.json`.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvaned {

struct EmbeddedAnswer {
  std::string_view name;  // file name without ".json"
  std::string_view text;  // {"status": ..., "body": ...}
};

// Generated from the answer directory.
std::span<const EmbeddedAnswer> embedded_answers();

struct CannedAnswer {
  int status = 200;
  std::string body;
};

// The answer for `op` under the scenario's answer choices; nullopt when the op has
// no canned answer. A chosen variant that does not exist answers 500 with a detail.
std::optional<CannedAnswer> canned_answer(const std::string& op, const nlohmann::json& choices);

}  // namespace corvaned
