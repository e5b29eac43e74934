#pragma once
// The control-API route table: the only operations the host forwards to the
// research core. The table is built into the program and read once per process.
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::ops {

// Timeout classes in seconds.
struct TimeoutTable {
  double fast = 0;
  double chat_turn = 0;
  double voice_turn = 30;
};

struct RouteDef {
  std::string op;
  std::string method;  // checked when the operation is dispatched, not here
  std::string path;
  nlohmann::json timeout = "fast";  // seconds, a class name, or any other JSON value (read as "fast")
  std::vector<std::string> query;
  bool accepts_400_body = false;
  bool host_only = false;
};

struct Manifest {
  TimeoutTable timeouts_seconds;
  std::vector<RouteDef> routes;  // file order
};

class ControlApi {
 public:
  explicit ControlApi(Manifest manifest);
  // The lookup points into the routes it owns.
  ControlApi(const ControlApi&) = delete;
  ControlApi& operator=(const ControlApi&) = delete;

  // Op ids are compared byte for byte.
  const RouteDef* find(std::string_view op) const;
  // The route a core serves for this method and path (used by the stand-in core).
  const RouteDef* find_by_method_and_path(std::string_view method, std::string_view path) const;
  const TimeoutTable& timeouts() const { return manifest_.timeouts_seconds; }
  const std::vector<RouteDef>& routes() const { return manifest_.routes; }

 private:
  Manifest manifest_;
  std::unordered_map<std::string_view, const RouteDef*> by_op_;
};

// Parses a route-table document: a repeated field key, a missing or mistyped field,
// trailing text or a repeated op id is an error. The error is the complete failure
// text ("contracts/control-api.json is valid: ..." or "duplicate op id in
// control-api.json: ...").
std::expected<Manifest, std::string> load_manifest(std::string_view document);

// The built-in table, built on first use; concurrent first callers share one build.
const std::expected<ControlApi, std::string>& control_api();

// The document compiled into the program (generated at build time).
std::string_view embedded_control_api_document();

}  // namespace corvane::ops
