#include "answers.hpp"

#include <map>
#include <mutex>

namespace corvaned {
namespace {

const std::map<std::string, CannedAnswer, std::less<>>& answer_table() {
  static const auto table = [] {
    std::map<std::string, CannedAnswer, std::less<>> parsed;
    for (const auto& entry : embedded_answers()) {
      const auto document = nlohmann::json::parse(entry.text);
      parsed.emplace(std::string(entry.name),
                     CannedAnswer{document.at("status").get<int>(), document.at("body").dump()});
    }
    return parsed;
  }();
  return table;
}

// Successive requests of an op that has a list of variants, counted for the process.
std::size_t next_in_sequence(const std::string& op) {
  static std::mutex mutex;
  static std::map<std::string, std::size_t, std::less<>> served;
  const std::lock_guard lock(mutex);
  return served[op]++;
}

std::string chosen_variant(const std::string& op, const nlohmann::json& choices) {
  if (!choices.is_object() || !choices.contains(op)) return {};
  const auto& choice = choices[op];
  if (choice.is_string()) return choice.get<std::string>();
  if (choice.is_array() && !choice.empty()) {
    const auto index = std::min(next_in_sequence(op), choice.size() - 1);
    if (choice[index].is_string()) return choice[index].get<std::string>();
  }
  return {};
}

}  // namespace

std::optional<CannedAnswer> canned_answer(const std::string& op, const nlohmann::json& choices) {
  const auto variant = chosen_variant(op, choices);
  const auto name = variant.empty() || variant == "default" ? op : op + "." + variant;
  const auto& table = answer_table();
  if (const auto found = table.find(name); found != table.end()) return found->second;
  if (name == op) return std::nullopt;
  const nlohmann::json detail = {{"detail", "the stand-in has no answer named " + name}};
  return CannedAnswer{500, detail.dump()};
}

}  // namespace corvaned
