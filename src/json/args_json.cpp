/*
 * Parses a command's argument text with the strict reader, keeping numbers that overflow. Each
 * top-level member is then converted to nlohmann::json and flagged when anything inside it repeats
 * a key or holds a non-finite number.
 */
#include "json/args_json.hpp"

#include <cmath>
#include <set>

#include "json/strict_json.hpp"

namespace corvane::commands {
namespace {

// Keys are compared within each object only, so the same key in two sibling objects is not a
// repeat.
bool repeats_a_key(const json::Node& node) {
  if (const auto* items = node.items()) {
    for (const auto& item : *items) {
      if (repeats_a_key(item)) return true;
    }
  } else if (const auto* members = node.members()) {
    std::set<std::string_view> keys;
    for (const auto& member : *members) {
      if (!keys.insert(member.key).second || repeats_a_key(member.value)) return true;
    }
  }
  return false;
}

bool holds_overflow(const json::Node& node) {
  // A number kept as infinity or NaN counts as overflow.
  if (const auto* number = std::get_if<double>(&node.value)) return !std::isfinite(*number);
  if (const auto* items = node.items()) {
    for (const auto& item : *items) {
      if (holds_overflow(item)) return true;
    }
  } else if (const auto* members = node.members()) {
    for (const auto& member : *members) {
      if (holds_overflow(member.value)) return true;
    }
  }
  return false;
}

}  // namespace

std::expected<ParsedArgs, std::string> parse_command_args(std::string_view text) {
  auto root = json::parse_strict(text, {.max_depth = json::kMaxNesting, .keep_overflow = true});
  if (!root) return std::unexpected(std::move(root.error()));
  const auto* members = root->members();
  if (!members) return std::unexpected(std::string("the arguments are not a JSON object"));
  ParsedArgs args;
  for (const auto& member : *members) {
    ArgValue arg{json::to_json(member.value), repeats_a_key(member.value), holds_overflow(member.value)};
    // insert_or_assign makes a repeated top-level key keep its last value, and repeats at the top
    // level are not flagged.
    args.insert_or_assign(member.key, std::move(arg));
  }
  return args;
}

}  // namespace corvane::commands
