#pragma once
// The stand-in's canned answers, embedded at build time from tools/corvaned/answers.
// `<op>.json` answers an op by default; `<op>.<variant>.json` is served when the
// scenario names that variant for the op ("answers": {"<op>": "<variant>"}), and a
// list of variants ("answers": {"<op>": ["running", "complete"]}) answers the op's
// successive requests in turn, the last one repeating. "default" names `<op>.json`.
// A choice may also depend on the request: an object whose keys are "member=value"
// (several joined with "&", all of which must hold) maps the requests that carry
// those members, in their query or as top-level texts of their JSON body, to a
// choice of their own; the key with the most pairs wins, and "*" covers the rest
// ("answers": {"research.state": {"subject=TCS": "tcs", "detail=cursor": "cursor"}}).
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
  int stall_ms = 0;  // "stall_ms" of the file: the answer leaves this late
};

// The members a request-dependent choice reads: the query's pairs (percent-decoded),
// then the top-level texts of the JSON body where the query has no such member.
nlohmann::json request_members(const std::string& query, const nlohmann::json& body);

// The answer for `op` under the scenario's answer choices; nullopt when the op has
// no canned answer. A chosen variant that does not exist answers 500 with a detail.
std::optional<CannedAnswer> canned_answer(const std::string& op, const nlohmann::json& choices,
                                          const nlohmann::json& members = nlohmann::json::object());

// Every text in the answer's body that reads exactly "$request.<member>" becomes
// that member of the request's JSON body (left as it is when the request has none), so an
// answer can echo what a client must see come back (a turn id, a revision).
void fill_request_members(CannedAnswer& answer, const nlohmann::json& request_body);

}  // namespace corvaned
