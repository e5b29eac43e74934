#pragma once
// The project's one strict JSON reader. It keeps what the usual DOM parser throws
// away: every member of an object in document order, repeated keys included, and
// whether a number was written as an integer or with a fraction or exponent.
// Readers of built-in documents and of the page's arguments apply their own key
// rules on top of it. It never recurses deeper than its nesting limit.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::json {

// The deepest nesting of arrays and objects accepted, the outermost one included.
inline constexpr std::size_t kMaxNesting = 128;

struct Node;
struct Member;
using Items = std::vector<Node>;
using Members = std::vector<Member>;

// A negative integer is held as int64, a non-negative one as uint64, anything
// written with a fraction or an exponent (or too large for 64 bits) as double.
struct Node {
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Items, Members> value;

  bool is_string() const { return std::holds_alternative<std::string>(value); }
  bool is_array() const { return std::holds_alternative<Items>(value); }
  bool is_object() const { return std::holds_alternative<Members>(value); }
  bool is_number() const;
  const std::string* string() const { return std::get_if<std::string>(&value); }
  const Items* items() const { return std::get_if<Items>(&value); }
  const Members* members() const { return std::get_if<Members>(&value); }
};

struct Member {
  std::string key;
  Node value;
};

struct StrictOptions {
  std::size_t max_depth = kMaxNesting;
  // A number beyond a double's range fails the text, unless this is set: then it
  // is held as an infinite double, for a reader that refuses only the value
  // holding it. A number too small rounds to zero, which a double holds.
  bool keep_overflow = false;
};

// Parses exactly one JSON value in UTF-8; only white space may surround it. The
// error names the fault and its byte offset.
std::expected<Node, std::string> parse_strict(std::string_view text, StrictOptions options = {});

// The plain JSON value; of repeated keys the last one wins, an infinite number is null.
nlohmann::json to_json(const Node& node);

// A number as double, or nullopt for any other kind.
std::optional<double> number_value(const Node& node);

}  // namespace corvane::json
