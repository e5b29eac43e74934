/*
 * Parses the built-in route-table document into a Manifest and answers lookups over it.
 * load_manifest runs the strict JSON parser, then read_manifest walks the root: read_timeouts
 * reads timeouts_seconds and read_route reads each entry of routes. Every reader builds a
 * FieldReader first, so a repeated known key fails before any field is read. The first error ends
 * the parse, and op ids are checked for duplicates only after the whole document has read.
 * control_api loads the table once and keeps either it or its error text for every later caller.
 */
#include "core/api/control_api.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>

#include "json/strict_json.hpp"

namespace corvane::ops {
namespace {

using json::Member;
using json::Node;

// Prefix of every parse and shape error that load_manifest returns; the duplicate-op error has its
// own text.
constexpr std::string_view kParseFailure = "contracts/control-api.json is valid";

// Hands out the members of one object whose keys are fields; a field given twice
// is an error, other keys are skipped, repeated or not.
class FieldReader {
 public:
  // Each member is compared with every field. found_ keeps the first occurrence, and only the
  // first duplicate becomes the error. Example: {"op":"a","op":"b"} records the duplicate error,
  // and optional("op") still points at "a".
  FieldReader(const json::Members& members, std::string where, std::initializer_list<std::string_view> fields)
      : where_(std::move(where)) {
    for (const auto& member : members) {
      for (const auto field : fields) {
        if (member.key != field) continue;
        if (!found_.emplace(field, &member.value).second && !error_) {
          error_ = "duplicate field `" + std::string(field) + "` in " + where_;
        }
      }
    }
  }

  const std::optional<std::string>& error() const { return error_; }
  const Node* optional(std::string_view field) const {
    const auto it = found_.find(field);
    return it == found_.end() ? nullptr : it->second;
  }
  // Only here is absence an error; optional() returns nullptr so that callers can apply defaults.
  std::expected<const Node*, std::string> required(std::string_view field) const {
    if (const auto* node = optional(field)) return node;
    return std::unexpected("missing field `" + std::string(field) + "` in " + where_);
  }
  const std::string& where() const { return where_; }

 private:
  std::string where_;
  // Keys view the callers' field list, which the shown callers build from string literals, so the
  // keys outlive the reader.
  std::map<std::string_view, const Node*> found_;
  std::optional<std::string> error_;
};

std::expected<std::string, std::string> read_string(const Node& node, std::string_view field,
                                                    const std::string& where) {
  if (const auto* text = node.string()) return *text;
  return std::unexpected("field `" + std::string(field) + "` in " + where + " must be a string");
}

// An absent flag reads as false, so accepts_400_body and host_only default to off; a present
// non-boolean is an error.
std::expected<bool, std::string> read_flag(const Node* node, std::string_view field, const std::string& where) {
  if (!node) return false;
  if (const auto* flag = std::get_if<bool>(&node->value)) return *flag;
  return std::unexpected("field `" + std::string(field) + "` in " + where + " must be a boolean");
}

// The error text always names timeouts_seconds because read_timeouts is the only caller in this
// file.
std::expected<double, std::string> read_seconds(const Node& node, std::string_view field) {
  if (const auto seconds = json::number_value(node)) return *seconds;
  return std::unexpected("field `" + std::string(field) + "` in timeouts_seconds must be a number");
}

// fast and chat_turn are required. voice_turn may be left out and then keeps the TimeoutTable
// default. Other keys are skipped.
std::expected<TimeoutTable, std::string> read_timeouts(const Node& node) {
  const auto* members = node.members();
  if (!members) return std::unexpected(std::string("timeouts_seconds must be an object"));
  FieldReader fields(*members, "timeouts_seconds", {"fast", "chat_turn", "voice_turn"});
  if (fields.error()) return std::unexpected(*fields.error());
  TimeoutTable table;
  for (const auto& [name, target] : {std::pair{"fast", &table.fast}, std::pair{"chat_turn", &table.chat_turn}}) {
    const auto node_of = fields.required(name);
    if (!node_of) return std::unexpected(node_of.error());
    const auto seconds = read_seconds(**node_of, name);
    if (!seconds) return std::unexpected(seconds.error());
    *target = *seconds;
  }
  if (const auto* voice = fields.optional("voice_turn")) {
    const auto seconds = read_seconds(*voice, "voice_turn");
    if (!seconds) return std::unexpected(seconds.error());
    table.voice_turn = *seconds;
  }
  return table;
}

// index is only used to name the route in errors, e.g. "route 3 must be an object".
std::expected<RouteDef, std::string> read_route(const Node& node, std::size_t index) {
  const auto where = "route " + std::to_string(index);
  const auto* members = node.members();
  if (!members) return std::unexpected(where + " must be an object");
  FieldReader fields(*members, where,
                     {"op", "method", "path", "timeout", "query", "accepts_400_body", "host_only"});
  if (fields.error()) return std::unexpected(*fields.error());

  RouteDef route;
  for (const auto& [name, target] :
       {std::pair{"op", &route.op}, std::pair{"method", &route.method}, std::pair{"path", &route.path}}) {
    const auto field = fields.required(name);
    if (!field) return std::unexpected(field.error());
    auto text = read_string(**field, name, where);
    if (!text) return std::unexpected(text.error());
    *target = std::move(*text);
  }
  // timeout is kept as raw JSON and is only judged when a call resolves it, so any value passes
  // here.
  if (const auto* timeout = fields.optional("timeout")) route.timeout = json::to_json(*timeout);
  // Every item must be a string. Without a query field the list stays empty, and calls then refuse
  // every query key.
  if (const auto* query = fields.optional("query")) {
    const auto* items = query->items();
    if (!items) return std::unexpected("field `query` in " + where + " must be a list of strings");
    for (const auto& item : *items) {
      const auto* key = item.string();
      if (!key) return std::unexpected("field `query` in " + where + " must be a list of strings");
      route.query.push_back(*key);
    }
  }
  const auto accepts_400 = read_flag(fields.optional("accepts_400_body"), "accepts_400_body", where);
  if (!accepts_400) return std::unexpected(accepts_400.error());
  route.accepts_400_body = *accepts_400;
  const auto host_only = read_flag(fields.optional("host_only"), "host_only", where);
  if (!host_only) return std::unexpected(host_only.error());
  route.host_only = *host_only;
  return route;
}

std::expected<Manifest, std::string> read_manifest(const Node& root) {
  const auto* members = root.members();
  if (!members) return std::unexpected(std::string("the document must be a JSON object"));
  FieldReader fields(*members, "the document", {"timeouts_seconds", "routes"});
  if (fields.error()) return std::unexpected(*fields.error());

  Manifest manifest;
  const auto timeouts = fields.required("timeouts_seconds");
  if (!timeouts) return std::unexpected(timeouts.error());
  auto table = read_timeouts(**timeouts);
  if (!table) return std::unexpected(table.error());
  manifest.timeouts_seconds = *table;

  const auto routes = fields.required("routes");
  if (!routes) return std::unexpected(routes.error());
  const auto* items = (*routes)->items();
  if (!items) return std::unexpected(std::string("routes must be a list"));
  // Routes keep file order, and an error in any route ends the whole read.
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto route = read_route((*items)[i], i);
    if (!route) return std::unexpected(route.error());
    manifest.routes.push_back(std::move(*route));
  }
  return manifest;
}

}  // namespace

// by_op_ holds views and pointers into manifest_.routes, which is why copying is deleted. For a
// repeated op, emplace keeps the first route.
ControlApi::ControlApi(Manifest manifest) : manifest_(std::move(manifest)) {
  for (const auto& route : manifest_.routes) by_op_.emplace(route.op, &route);
}

const RouteDef* ControlApi::find(std::string_view op) const {
  const auto it = by_op_.find(op);
  return it == by_op_.end() ? nullptr : it->second;
}

// A linear scan in file order that returns the first route whose method and path both match
// exactly.
const RouteDef* ControlApi::find_by_method_and_path(std::string_view method, std::string_view path) const {
  for (const auto& route : manifest_.routes) {
    if (route.method == method && route.path == path) return &route;
  }
  return nullptr;
}

std::expected<Manifest, std::string> load_manifest(std::string_view document) {
  const auto root = json::parse_strict(document);
  if (!root) return std::unexpected(std::string(kParseFailure) + ": " + root.error());
  auto manifest = read_manifest(*root);
  if (!manifest) return std::unexpected(std::string(kParseFailure) + ": " + manifest.error());
  // A repeated op id fails here even though each route read fine on its own.
  std::unordered_set<std::string_view> seen;
  for (const auto& route : manifest->routes) {
    if (!seen.insert(route.op).second) {
      return std::unexpected("duplicate op id in control-api.json: " + route.op);
    }
  }
  return manifest;
}

// call_once makes concurrent first callers wait for a single load. The stored result, success or
// error, lives in the function-local static and is returned by reference.
const std::expected<ControlApi, std::string>& control_api() {
  static std::once_flag once;
  static std::optional<std::expected<ControlApi, std::string>> table;
  std::call_once(once, [] {
    auto manifest = load_manifest(embedded_control_api_document());
    if (manifest) {
      // ControlApi cannot be copied, so it is built in place from the moved manifest.
      table.emplace(std::in_place, std::move(*manifest));
    } else {
      table.emplace(std::unexpect, std::move(manifest.error()));
    }
  });
  return *table;
}

}  // namespace corvane::ops
