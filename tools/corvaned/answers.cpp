/*
 * Serves canned answers. The embedded files are parsed once into a table keyed by name,
 * chosen_variant picks a variant for an op from the scenario's choices and the request's members,
 * and canned_answer looks up "<op>" or "<op>.<variant>". request_members builds the object that
 * request-dependent rules match against, and fill_request_members afterwards replaces
 * "$request.<member>" texts in an answer's body. The table is built once by static initialization,
 * and the per-list counters are process-wide statics guarded by a mutex.
 */
#include "answers.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>

namespace corvaned {
namespace {

const std::map<std::string, CannedAnswer, std::less<>>& answer_table() {
  // Built on the first call. A malformed file, or one missing "body" or "status", throws from
  // parse or at on that call.
  static const auto table = [] {
    std::map<std::string, CannedAnswer, std::less<>> parsed;
    for (const auto& entry : embedded_answers()) {
      const auto document = nlohmann::json::parse(entry.text);
      const auto& body = document.at("body");
      // "raw": true sends a string body as it is, for replies that are not JSON.
      const bool raw = document.value("raw", false) && body.is_string();
      // emplace keeps the first entry when two files share a name.
      parsed.emplace(std::string(entry.name),
                     CannedAnswer{document.at("status").get<int>(), raw ? body.get<std::string>() : body.dump(),
                                  document.value("stall_ms", 0)});
    }
    return parsed;
  }();
  return table;
}

// Successive requests of a list of variants, counted for the process per op and rule.
std::size_t next_in_sequence(const std::string& key) {
  static std::mutex mutex;
  static std::map<std::string, std::size_t, std::less<>> served;
  const std::lock_guard lock(mutex);
  // Returns the count before incrementing: the first request gets 0, the second 1, and so on.
  return served[key]++;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// '+' becomes a space. A '%' not followed by two hex digits is kept literally; for example,
// "a%41b" gives "aAb" and "100%" stays "100%".
std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out.push_back(' ');
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// How many of the rule's "member=value" pairs the request carries; -1 when one is missing.
int rule_match(std::string_view rule, const nlohmann::json& members) {
  int pairs = 0;
  while (!rule.empty()) {
    const auto end = rule.find('&');
    const auto pair = rule.substr(0, end);
    rule = end == std::string_view::npos ? std::string_view{} : rule.substr(end + 1);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) return -1;
    const std::string member(pair.substr(0, equals));
    // The member is compared as JSON with a string, so a non-string member never matches.
    if (!members.contains(member) || members[member] != std::string(pair.substr(equals + 1))) return -1;
    ++pairs;
  }
  return pairs;
}

std::string chosen_variant(const std::string& op, const nlohmann::json& choices, const nlohmann::json& members) {
  if (!choices.is_object() || !choices.contains(op)) return {};
  const nlohmann::json* choice = &choices[op];
  std::string sequence_key = op;
  if (choice->is_object()) {
    const nlohmann::json* picked = choice->contains("*") ? &(*choice)["*"] : nullptr;
    std::string picked_rule = "*";
    int best = 0;
    for (const auto& [rule, value] : choice->items()) {
      if (rule == "*") continue;
      const auto pairs = rule_match(rule, members);
      // The strict comparison means ties keep the rule met first in the object's key order, and
      // rules matching zero pairs, such as an empty rule, never win.
      if (pairs > best) best = pairs, picked = &value, picked_rule = rule;
    }
    if (!picked) return {};
    choice = picked;
    // Each rule gets its own counter; for example, "research.state|subject=TCS" counts separately
    // from "research.state|*".
    sequence_key += "|" + picked_rule;
  }
  if (choice->is_string()) return choice->get<std::string>();
  if (choice->is_array() && !choice->empty()) {
    // The index is clamped to the last element, so the last variant repeats while the counter
    // keeps growing.
    const auto index = std::min(next_in_sequence(sequence_key), choice->size() - 1);
    if ((*choice)[index].is_string()) return (*choice)[index].get<std::string>();
  }
  return {};
}

}  // namespace

// The first occurrence of a query name wins. Body members fill in only names the query lacks, and
// only when their value is a string.
nlohmann::json request_members(const std::string& query, const nlohmann::json& body) {
  auto members = nlohmann::json::object();
  std::string_view rest = query;
  while (!rest.empty()) {
    const auto end = rest.find('&');
    const auto pair = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const auto equals = pair.find('=');
    const auto name = percent_decoded(pair.substr(0, equals));
    if (name.empty() || members.contains(name)) continue;
    members[name] = equals == std::string_view::npos ? std::string{} : percent_decoded(pair.substr(equals + 1));
  }
  if (body.is_object()) {
    for (const auto& [name, value] : body.items()) {
      if (value.is_string() && !members.contains(name)) members[name] = value;
    }
  }
  return members;
}

std::optional<CannedAnswer> canned_answer(const std::string& op, const nlohmann::json& choices,
                                          const nlohmann::json& members) {
  const auto variant = chosen_variant(op, choices, members);
  // An empty variant or "default" selects the op's own file.
  const auto name = variant.empty() || variant == "default" ? op : op + "." + variant;
  const auto& table = answer_table();
  if (const auto found = table.find(name); found != table.end()) return found->second;
  // Without a variant, a missing op answer gives nullopt; a named variant that is missing answers
  // 500.
  if (name == op) return std::nullopt;
  const nlohmann::json detail = {{"detail", "the stand-in has no answer named " + name}};
  return CannedAnswer{500, detail.dump()};
}

namespace {

void fill_members(nlohmann::json& value, const nlohmann::json& request_body) {
  constexpr std::string_view kPrefix = "$request.";
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (!text.starts_with(kPrefix)) return;
    const auto member = text.substr(kPrefix.size());
    // A request without the member leaves the text as it is.
    if (request_body.is_object() && request_body.contains(member)) value = request_body[member];
  } else if (value.is_structured()) {
    // Recurses into array elements and object values; object keys are left untouched.
    for (auto& item : value) fill_members(item, request_body);
  }
}

}  // namespace

void fill_request_members(CannedAnswer& answer, const nlohmann::json& request_body) {
  // A quick text check skips parsing bodies that contain no placeholder.
  if (answer.body.find("\"$request.") == std::string::npos) return;
  // Non-throwing parse, so a raw body that is not JSON is left as it is.
  auto body = nlohmann::json::parse(answer.body, nullptr, false);
  if (body.is_discarded()) return;
  fill_members(body, request_body);
  answer.body = body.dump();
}

}  // namespace corvaned
