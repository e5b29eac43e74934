/*
 * Checks the control API manifest loader and the built-in route table. load_manifest is fed small
 * documents from document_with_routes to show which keys are required, which repeats are refused
 * and what defaults fill absent fields. control_api() is probed for exact lookups, the shape of
 * the shipped table, and one shared build under concurrent first use. The last test runs the
 * control-api-check program on written files and expects its exit status and stderr to match the
 * loader's verdict.
 */
#include "core/api/control_api.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/sealed_runtime.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace corvane::ops {
namespace {

// Wraps route objects in a full manifest; the default timeout table gives fast 12 and chat_turn
// 1560, which the defaults test reads back.
std::string document_with_routes(std::string_view routes, std::string_view timeouts = R"({"fast": 12, "chat_turn": 1560})") {
  return std::string(R"({"title": "t", "timeouts_seconds": )") + std::string(timeouts) + R"(, "routes": [)" +
         std::string(routes) + "]}";
}

TEST(ControlApiLoader, AppliesDefaultsAndKeyRules) {
  struct Case {
    const char* name;
    std::string document;
    bool loads;
    std::string error_prefix;
  };
  // Unknown keys may repeat, and any timeout value, even null, is accepted, as is a method that is
  // any string. Refused with the validity prefix: a repeated known key, a missing chat_turn, a
  // wrongly typed method, query or host_only, trailing text, or broken JSON. Two routes sharing an
  // op id get their own message.
  const std::vector<Case> cases = {
      {"route without timeout and query", document_with_routes(R"({"op": "a.b", "method": "GET", "path": "/a"})"),
       true, ""},
      {"unknown key given twice", document_with_routes(R"({"op": "a.b", "note": 1, "note": [], "method": "GET", "path": "/a"})"),
       true, ""},
      {"unknown top-level key given twice", R"({"x": 1, "x": 2, "timeouts_seconds": {"fast": 1, "chat_turn": 2}, "routes": []})",
       true, ""},
      {"timeout of any kind", document_with_routes(R"({"op": "a.b", "method": "x", "path": "/a", "timeout": null})"),
       true, ""},
      {"path twice", document_with_routes(R"({"op": "a.b", "method": "GET", "path": "/a", "path": "/b"})"), false,
       "contracts/control-api.json is valid: "},
      {"fast twice", document_with_routes("", R"({"fast": 12, "fast": 12, "chat_turn": 1560})"), false,
       "contracts/control-api.json is valid: "},
      {"missing chat_turn", document_with_routes("", R"({"fast": 12})"), false, "contracts/control-api.json is valid: "},
      {"method not a string", document_with_routes(R"({"op": "a.b", "method": 1, "path": "/a"})"), false,
       "contracts/control-api.json is valid: "},
      {"query not strings", document_with_routes(R"({"op": "a.b", "method": "GET", "path": "/a", "query": [1]})"),
       false, "contracts/control-api.json is valid: "},
      {"host_only not a boolean", document_with_routes(R"({"op": "a.b", "method": "GET", "path": "/a", "host_only": 1})"),
       false, "contracts/control-api.json is valid: "},
      {"trailing text", document_with_routes("") + " x", false, "contracts/control-api.json is valid: "},
      {"not JSON", "{", false, "contracts/control-api.json is valid: "},
      {"identical routes", document_with_routes(R"({"op": "a.b", "method": "GET", "path": "/a"}, {"op": "a.b", "method": "GET", "path": "/a"})"),
       false, "duplicate op id in control-api.json: a.b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto manifest = load_manifest(c.document);
    // On a refused document the loader's message is printed to explain the failure.
    ASSERT_EQ(manifest.has_value(), c.loads) << (manifest ? "" : manifest.error());
    if (!c.loads) {
      EXPECT_TRUE(manifest.error().starts_with(c.error_prefix)) << manifest.error();
      // The message must carry a detail after the prefix, not the prefix alone.
      EXPECT_GT(manifest.error().size(), std::string("contracts/control-api.json is valid: ").size());
    }
  }
}

TEST(ControlApiLoader, DefaultsOfAMinimalRouteAndTimeoutTable) {
  const auto manifest = load_manifest(document_with_routes(R"({"op": "a.b", "method": "GET", "path": "/a"})"));
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->timeouts_seconds.fast, 12);
  EXPECT_EQ(manifest->timeouts_seconds.chat_turn, 1560);
  // voice_turn is absent from the document and defaults to 30.
  EXPECT_EQ(manifest->timeouts_seconds.voice_turn, 30);
  ASSERT_EQ(manifest->routes.size(), 1u);
  const auto& route = manifest->routes.front();
  // A route without a timeout falls into the fast class; query, accepts_400_body and host_only
  // default to empty and false.
  EXPECT_EQ(route.timeout, "fast");
  EXPECT_TRUE(route.query.empty());
  EXPECT_FALSE(route.accepts_400_body);
  EXPECT_FALSE(route.host_only);
}

TEST(ControlApiTable, LooksUpBuiltInRoutesByExactOpId) {
  const auto& api = control_api();
  ASSERT_TRUE(api) << api.error();
  const auto* health = api->find("health.get");
  ASSERT_NE(health, nullptr);
  EXPECT_EQ(health->method, "GET");
  EXPECT_EQ(health->path, "/health");
  EXPECT_EQ(health->timeout, "fast");
  // Lookup by op id is exact: a case change or a trailing space finds nothing.
  EXPECT_EQ(api->find("Health.get"), nullptr);
  EXPECT_EQ(api->find("health.get "), nullptr);

  // Method and path must both match; GET on the same path finds nothing.
  const auto* config = api->find_by_method_and_path("POST", "/runtime/config");
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->op, "runtime.config");
  EXPECT_TRUE(config->host_only);
  EXPECT_EQ(api->find_by_method_and_path("GET", "/runtime/config"), nullptr);
  EXPECT_EQ(api->timeouts().fast, 12);
  EXPECT_EQ(api->timeouts().chat_turn, 1560);
  EXPECT_EQ(api->timeouts().voice_turn, 30);
}

TEST(ControlApiTable, BuiltInTableHasTheDeclaredShape) {
  const auto& api = control_api();
  ASSERT_TRUE(api) << api.error();
  const auto& routes = api->routes();
  std::map<std::string, int> methods;
  // Tallies of the route flags; booleans add as 0 or 1.
  int host_only = 0, with_query = 0, accepts_400 = 0, not_fast = 0;
  std::map<std::string, std::set<std::string>> methods_by_path;
  for (const auto& route : routes) {
    ++methods[route.method];
    host_only += route.host_only;
    with_query += !route.query.empty();
    accepts_400 += route.accepts_400_body;
    not_fast += route.timeout != "fast";
    methods_by_path[route.path].insert(route.method);
  }
  // Expected counts for the built-in table; any change to its routes must update these numbers.
  EXPECT_EQ(routes.size(), 101u);
  EXPECT_EQ(methods, (std::map<std::string, int>{{"GET", 38}, {"POST", 59}, {"PUT", 1}, {"DELETE", 3}}));
  EXPECT_EQ(host_only, 11);
  EXPECT_EQ(with_query, 25);
  EXPECT_EQ(accepts_400, 7);
  EXPECT_EQ(not_fast, 28);
  // Collects the paths served by more than one method.
  std::set<std::string> shared_paths;
  for (const auto& [path, set] : methods_by_path) {
    if (set.size() > 1) shared_paths.insert(path);
  }
  EXPECT_EQ(shared_paths, (std::set<std::string>{"/chat/history", "/chat/sessions", "/news/telegram", "/planning",
                                                 "/portfolio/connections", "/portfolio/connections/sync",
                                                 "/portfolio/manual/reconciliation", "/profile"}));
  const auto* turn = api->find("voice.turn");
  ASSERT_NE(turn, nullptr);
  EXPECT_EQ(turn->timeout, "voice_turn");
  const auto* current = api->find("ipo.current");
  ASSERT_NE(current, nullptr);
  // A route's timeout can be a plain number of seconds instead of a class name.
  EXPECT_EQ(current->timeout, 25);
  const auto* brokers = api->find("brokers.search");
  ASSERT_NE(brokers, nullptr);
  // Allowed query names of brokers.search, in the table's order.
  EXPECT_EQ(brokers->query, (std::vector<std::string>{"cursor", "include_registrations", "limit", "q", "segment"}));
}

TEST(ControlApiTable, ConcurrentFirstLookupsShareOneBuild) {
  constexpr int kThreads = 8;
  // The barrier releases all eight threads together, so their first control_api() calls overlap.
  std::barrier start(kThreads);
  std::vector<const void*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      const auto& api = control_api();
      // Each thread records the address of the health.get route it sees, or null if the table
      // failed to load.
      seen[i] = api ? static_cast<const void*>(api->find("health.get")) : nullptr;
    });
  }
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  // Equal addresses show that every thread read one table rather than each building its own.
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [&](const void* p) { return p == seen[0]; }));
}

}  // namespace
}  // namespace corvane::ops

namespace corvane::ops {
namespace {

// The build runs this checker on contracts/control-api.json; a table that would not
// load fails the build with the loader's message.
TEST(ControlApiBuildCheck, RefusesTablesThatWouldNotLoad) {
  struct Case {
    const char* name;
    std::string document;
    std::string message;  // empty: accepted
  };
  // Only the valid document is accepted; a repeated field names the key and route index, and a
  // repeated op id has its own message.
  const std::vector<Case> cases = {
      {"valid", document_with_routes(R"({"op": "a.b", "method": "GET", "path": "/a"})"), ""},
      {"repeated field key", document_with_routes(R"({"op": "a.b", "op": "a.c", "method": "GET", "path": "/a"})"),
       "contracts/control-api.json is valid: duplicate field `op` in route 0"},
      {"repeated op id",
       document_with_routes(R"({"op": "a.b", "method": "GET", "path": "/a"}, {"op": "a.b", "method": "POST", "path": "/b"})"),
       "duplicate op id in control-api.json: a.b"},
  };
  test::TempDir temp;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = temp.path() / "control-api.json";
    test::write_file(document, c.document);
    const auto output = temp.path() / "out.txt";
    // Paths are single-quoted for the shell, and stderr goes to out.txt.
    const auto command = "'" + (test::bin_dir() / "control-api-check").string() + "' '" + document.string() +
                         "' 2>'" + output.string() + "'";
    const int status = std::system(command.c_str());
    // A zero exit status must coincide exactly with an accepted document.
    EXPECT_EQ(status == 0, c.message.empty());
    // Stderr holds the loader's message and a newline, or nothing on success.
    EXPECT_EQ(test::read_file(output), c.message.empty() ? "" : c.message + "\n");
  }
}

}  // namespace
}  // namespace corvane::ops
