/*
 * Parses the web interface's mirror snapshot from JSON into MirrorSnapshot and writes it back as
 * page JSON. Reading checks the whole-argument flags first, then reads the fields in a fixed order
 * through small helpers. Each helper returns either the value or a conversion-error string, and
 * the first error is passed up unchanged and ends the read. Writing emits every field, turning
 * missing or non-finite numbers into null.
 */
#include "shell_logic/tray/tray_mirror.hpp"

#include <cmath>
#include <limits>

#include "json/describe_json_value.hpp"

namespace corvane::core {
namespace {

using Json = nlohmann::json;
using Refusal = std::unexpected<std::string>;

// Messages take the form "invalid type: <described value>, expected <what>", for example "expected
// a boolean".
Refusal wrong_type(const Json& value, std::string_view expected) {
  return Refusal("invalid type: " + json::describe_json_value(value) + ", expected " + std::string(expected));
}

Refusal missing(std::string_view key) { return Refusal("missing field `" + std::string(key) + "`"); }

// Answers a pointer into the object, or null when the key is absent; the pointer stays valid as
// long as the object does.
const Json* member(const Json& object, std::string_view key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Only checks the kind of value; callers go on reading from the value they passed in.
std::expected<const Json*, std::string> object_of(const Json& value, std::string_view record) {
  if (!value.is_object()) return wrong_type(value, "struct " + std::string(record));
  return &value;
}

std::expected<std::string, std::string> required_text(const Json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value) return missing(key);
  if (!value->is_string()) return wrong_type(*value, "a string");
  return value->get<std::string>();
}

std::expected<bool, std::string> required_bool(const Json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value) return missing(key);
  if (!value->is_boolean()) return wrong_type(*value, "a boolean");
  return value->get<bool>();
}

// Any JSON number, integer or not, is accepted and converted to double. A string such as "1.5" is
// refused with "expected f64".
std::expected<double, std::string> number(const Json& value) {
  if (!value.is_number()) return wrong_type(value, "f64");
  return value.get<double>();
}

std::expected<double, std::string> required_number(const Json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value) return missing(key);
  return number(*value);
}

// Absent and null both read as none.
std::expected<std::optional<double>, std::string> optional_number(const Json& object, std::string_view key) {
  const auto* value = member(object, key);
  if (!value || value->is_null()) return std::optional<double>();
  auto read = number(*value);
  if (!read) return std::unexpected(read.error());
  return std::optional<double>(*read);
}

// Absent reads as empty; null is refused like any other non-array.
std::expected<const Json*, std::string> optional_array(const Json& object, std::string_view key) {
  // A static empty array lets an absent list be returned as a pointer like a present one; loops
  // over it simply run zero times.
  static const Json kEmpty = Json::array();
  const auto* value = member(object, key);
  if (!value) return &kEmpty;
  if (!value->is_array()) return wrong_type(*value, "a sequence");
  return value;
}

// The JSON library stores a non-negative integer literal as unsigned, a negative one as signed,
// and one with a fraction or exponent as floating. So 7 passes, 4294967296 is refused as too
// large, -3 is refused as a value, and 7.0 falls through to the type error.
std::expected<std::uint32_t, std::string> step_value(const Json& value) {
  // Only an integer literal counts: 1.0 was written with a fraction.
  if (value.is_number_unsigned()) {
    const auto step = value.get<std::uint64_t>();
    if (step > std::numeric_limits<std::uint32_t>::max()) {
      return Refusal("invalid value: integer `" + std::to_string(step) + "`, expected u32");
    }
    return static_cast<std::uint32_t>(step);
  }
  if (value.is_number_integer()) {
    if (value.get<std::int64_t>() == 0) return 0u;  // "-0"
    return Refusal("invalid value: integer `" + std::to_string(value.get<std::int64_t>()) + "`, expected u32");
  }
  return wrong_type(value, "u32");
}

// Reads currency, pct and valued in that order. Both numbers are required, and a null is refused
// as a type error.
std::expected<DayMove, std::string> read_day_move(const Json& value) {
  auto object = object_of(value, "DayMove");
  if (!object) return std::unexpected(object.error());
  DayMove move;
  auto currency = required_text(value, "currency");
  if (!currency) return std::unexpected(currency.error());
  auto pct = required_number(value, "pct");
  if (!pct) return std::unexpected(pct.error());
  auto valued = required_number(value, "valued");
  if (!valued) return std::unexpected(valued.error());
  return DayMove{std::move(*currency), *pct, *valued};
}

std::expected<MarketLine, std::string> read_market_line(const Json& value) {
  auto object = object_of(value, "MarketLine");
  if (!object) return std::unexpected(object.error());
  MarketLine line;
  auto label = required_text(value, "label");
  if (!label) return std::unexpected(label.error());
  line.label = std::move(*label);
  // Each of pct, price and prev_close may be absent or null, leaving none.
  const std::pair<const char*, std::optional<double>*> numbers[] = {
      {"pct", &line.pct}, {"price", &line.price}, {"prev_close", &line.prev_close}};
  for (const auto& [key, target] : numbers) {
    auto read = optional_number(value, key);
    if (!read) return std::unexpected(read.error());
    *target = *read;
  }
  auto sparkline = optional_array(value, "sparkline");
  if (!sparkline) return std::unexpected(sparkline.error());
  // Every point must be a number; a null inside the sparkline refuses the whole line.
  for (const auto& point : **sparkline) {
    auto read = number(point);
    if (!read) return std::unexpected(read.error());
    line.sparkline.push_back(*read);
  }
  return line;
}

std::expected<std::optional<ResearchStep>, std::string> read_research(const Json& snapshot) {
  const auto* value = member(snapshot, "research");
  // Absent or null research yields none. Present research must be an object with a string subject
  // and a step that step_value accepts.
  if (!value || value->is_null()) return std::optional<ResearchStep>();
  auto object = object_of(*value, "ResearchStep");
  if (!object) return std::unexpected(object.error());
  auto subject = required_text(*value, "subject");
  if (!subject) return std::unexpected(subject.error());
  const auto* step = member(*value, "step");
  if (!step) return missing("step");
  auto read_step = step_value(*step);
  if (!read_step) return std::unexpected(read_step.error());
  return std::optional<ResearchStep>(ResearchStep{std::move(*subject), *read_step});
}

// Reads an optional array of records with the given reader. An absent key gives an empty vector,
// and the first item that fails refuses the whole list.
template <class Record, class Reader>
std::expected<std::vector<Record>, std::string> read_list(const Json& snapshot, std::string_view key, Reader reader) {
  auto array = optional_array(snapshot, key);
  if (!array) return std::unexpected(array.error());
  std::vector<Record> records;
  for (const auto& item : **array) {
    auto record = reader(item);
    if (!record) return std::unexpected(record.error());
    records.push_back(std::move(*record));
  }
  return records;
}

// Both none and NaN or infinity become JSON null, since JSON has no non-finite numbers; a finite
// value is written as it is.
PageJson finite_or_null(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return nullptr;
  return *value;
}

}  // namespace

std::expected<MirrorSnapshot, std::string> read_mirror_snapshot(const commands::ArgValue& arg) {
  const auto& value = arg.value;
  if (!value.is_object()) return wrong_type(value, "struct MirrorSnapshot");
  if (arg.has_repeated_key) return Refusal("duplicate field in struct MirrorSnapshot");
  // A numeric literal too large for a double, flagged when the argument was parsed, refuses the
  // snapshot before any field is read.
  if (arg.has_overflow) return Refusal("invalid value: number out of range, expected f64");

  // Fields are read in the order conn, signed_in, loaded, day_moves, research, markets, so when
  // several fields are wrong, the earliest one's message is returned.
  MirrorSnapshot snapshot;
  auto conn = required_text(value, "conn");
  if (!conn) return std::unexpected(conn.error());
  snapshot.conn = std::move(*conn);
  auto signed_in = required_bool(value, "signed_in");
  if (!signed_in) return std::unexpected(signed_in.error());
  snapshot.signed_in = *signed_in;
  auto loaded = required_bool(value, "loaded");
  if (!loaded) return std::unexpected(loaded.error());
  snapshot.loaded = *loaded;
  auto day_moves = read_list<DayMove>(value, "day_moves", read_day_move);
  if (!day_moves) return std::unexpected(day_moves.error());
  snapshot.day_moves = std::move(*day_moves);
  auto research = read_research(value);
  if (!research) return std::unexpected(research.error());
  snapshot.research = std::move(*research);
  auto markets = read_list<MarketLine>(value, "markets", read_market_line);
  if (!markets) return std::unexpected(markets.error());
  snapshot.markets = std::move(*markets);
  return snapshot;
}

PageJson write_mirror_snapshot(const MirrorSnapshot& snapshot) {
  // Keys are inserted in the order the header lists. Both lists are always written, even when
  // empty, and research is written as null when there is none.
  PageJson out = PageJson::object();
  out["conn"] = snapshot.conn;
  out["signed_in"] = snapshot.signed_in;
  out["loaded"] = snapshot.loaded;
  auto& day_moves = out["day_moves"] = PageJson::array();
  for (const auto& move : snapshot.day_moves) {
    PageJson entry = PageJson::object();
    entry["currency"] = move.currency;
    entry["pct"] = finite_or_null(move.pct);
    entry["valued"] = finite_or_null(move.valued);
    day_moves.push_back(std::move(entry));
  }
  if (snapshot.research) {
    PageJson research = PageJson::object();
    research["subject"] = snapshot.research->subject;
    research["step"] = snapshot.research->step;
    out["research"] = std::move(research);
  } else {
    out["research"] = nullptr;
  }
  auto& markets = out["markets"] = PageJson::array();
  for (const auto& line : snapshot.markets) {
    PageJson entry = PageJson::object();
    entry["label"] = line.label;
    entry["pct"] = finite_or_null(line.pct);
    entry["price"] = finite_or_null(line.price);
    entry["prev_close"] = finite_or_null(line.prev_close);
    auto& points = entry["sparkline"] = PageJson::array();
    // Each point goes through finite_or_null, so a NaN point becomes null in place and the
    // sparkline keeps its length.
    for (const double point : line.sparkline) points.push_back(finite_or_null(point));
    markets.push_back(std::move(entry));
  }
  return out;
}

}  // namespace corvane::core
