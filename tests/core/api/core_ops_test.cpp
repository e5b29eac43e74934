// The pieces of a core operation that need no running core: error details,
// deadlines, the operation's address with its query, news image addresses and
// their allow-list, and the host name's fall-through.
#include <gtest/gtest.h>

#include "core/api/core_request.hpp"
#include "platform/host_name.hpp"
#include "core/api/core_ops.hpp"
#include "desktop/thumbnail_allow_list.hpp"
#include "updates/installed_build.hpp"

namespace corvane {
namespace {

using nlohmann::json;

// Cases trace the lookup order. A top-level string detail wins, else a string error. An object
// error gives its string detail, else its message, but a non-string inner detail gives nothing at
// all. Other shapes and non-object bodies give nothing.
TEST(CoreErrorDetail, FindsTheCoresMessage) {
  struct Case {
    json body;
    std::optional<std::string> detail;
  };
  const std::vector<Case> cases = {
      {json{{"detail", "d"}, {"error", "e"}}, "d"},
      {json{{"detail", 5}, {"error", "e"}}, "e"},
      {json{{"error", {{"detail", "inner"}, {"message", "m"}}}}, "inner"},
      {json{{"error", {{"message", "m"}}}}, "m"},
      {json{{"error", {{"detail", 3}, {"message", "m"}}}}, std::nullopt},
      {json{{"error", 42}}, std::nullopt},
      {json{{"other", "x"}}, std::nullopt},
      {json::array({"detail"}), std::nullopt},
      {json("detail"), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ops::core_error_detail(c.body), c.detail) << c.body.dump();
}

TEST(RouteTimeout, ResolvesClassesNumbersAndEverythingElse) {
  // Table fields are fast, chat_turn and voice_turn, here 3, 7 and 11 seconds.
  const ops::TimeoutTable table{3, 7, 11};
  struct Case {
    json timeout;
    double seconds;
  };
  const std::vector<Case> cases = {
      {"fast", 3},  {"chat_turn", 7}, {"voice_turn", 11}, {8, 8}, {1.5, 1.5}, {"slowish", 3},
      {nullptr, 3}, {json::array(), 3}, {true, 3},
  };
  for (const auto& c : cases) {
    // Compared as nanoseconds, so 1.5 must come back as exactly 1.5e9 ns.
    EXPECT_EQ(ops::resolve_route_timeout(c.timeout, table),
              std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(c.seconds)))
        << c.timeout.dump();
  }
}

TEST(RouteTimeout, WarnsAboutAnUnknownClass) {
  testing::internal::CaptureStderr();
  // An unknown class is also reported on stderr together with the fallback used.
  ops::resolve_route_timeout("slowish", {3, 7, 11});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown timeout class 'slowish' in manifest; using fast\n");
}

TEST(OperationUrl, BuildsThePathAndTheQueryAsNodeDoes) {
  ops::RouteDef route;
  route.op = "market.search";
  // The path's trailing slash is dropped in the built address.
  route.path = "/market/search/";
  route.query = {"limit", "q", "flag"};
  struct Case {
    std::optional<json> query;
    std::string expected;  // the address, or "error <kind>: <detail>"
  };
  // Expected queries as new URLSearchParams(pairs).toString() writes them.
  const std::vector<Case> cases = {
      {std::nullopt, "http://127.0.0.1:4321/market/search"},
      {json(nullptr), "http://127.0.0.1:4321/market/search"},
      {json{{"q", nullptr}}, "http://127.0.0.1:4321/market/search"},
      {json{{"q", "a b&c"}, {"limit", 5}}, "http://127.0.0.1:4321/market/search?limit=5&q=a+b%26c"},
      {json{{"q", "ñ*-._~"}, {"flag", true}}, "http://127.0.0.1:4321/market/search?flag=true&q=%C3%B1*-._%7E"},
      {json{{"limit", 1.5}}, "http://127.0.0.1:4321/market/search?limit=1.5"},
      {json{{"limit", 1e100}}, "http://127.0.0.1:4321/market/search?limit=1e%2B100"},
      {json::array({1}), "error bad_query: Query parameters must be an object."},
      {json("q=1"), "error bad_query: Query parameters must be an object."},
      {json{{"other", nullptr}}, "error bad_query: operation 'market.search' does not accept query parameter 'other'"},
      {json{{"q", json::array({"x"})}}, "error bad_query: Query parameter 'q' must be a scalar."},
      {json{{"q", json::object()}}, "error bad_query: Query parameter 'q' must be a scalar."},
  };
  for (const auto& c : cases) {
    const auto address = ops::core_operation_url(route, 4321, c.query);
    // A failure is shown as "error kind: detail", so one expected string covers both outcomes.
    const std::string shown = address ? *address : "error " + address.error().kind + ": " + address.error().detail;
    EXPECT_EQ(shown, c.expected) << (c.query ? c.query->dump() : "absent");
  }
}

TEST(CoreError, IsWrittenWithItsMembersInOrder) {
  // Keys print in sorted order, and an absent status prints as null.
  EXPECT_EQ((ops::CoreError{"busy", "x", 503}).to_json().dump(), R"({"detail":"x","kind":"busy","status":503})");
  EXPECT_EQ((ops::CoreError{"cancelled", "Request cancelled.", std::nullopt}).to_json().dump(),
            R"({"detail":"Request cancelled.","kind":"cancelled","status":null})");
}

TEST(ImageUrls, AreCollectedDepthFirstAndNormalised) {
  // The answer mixes nested objects, arrays, a non-URL string and a number to show which image_url
  // values survive.
  const json answer = {
      {"stories",
       json::array({json{{"image_url", " http://img.example/a.png "}, {"nested", json{{"image_url", "https://img.example/b"}}}},
                    json{{"image_url", "not a url"}},
                    json{{"image_url", 5}},
                    json::array({json{{"image_url", "http://img.example:80/c?x=1"}}})})},
      {"a_first", json{{"image_url", "https://img.example/0"}}}};
  std::vector<std::string> found;
  core::collect_image_urls(answer, found);
  // a_first comes before stories because nlohmann::json iterates keys sorted; each object's own
  // image_url comes before its nested ones. Spaces are trimmed, http becomes https and port 80 is
  // dropped; the non-URL and the number are left out.
  EXPECT_EQ(found, (std::vector<std::string>{"https://img.example/0", "https://img.example/a.png",
                                             "https://img.example/b", "https://img.example/c?x=1"}));
}

TEST(ImageUrls, NormaliseToTheSecureScheme) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://a.example/x", "https://a.example/x"},
      {"http://a.example:443/x", "https://a.example/x"},
      {"\thttps://A.example/x#f ", "https://a.example/x#f"},
      {"ftp://a.example/x", "ftp://a.example/x"},
      {"/relative", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(thumbnails::normalize_image_url(text), expected) << text;
}

TEST(ThumbnailAllowList, KeepsFirstInsertionOrderAndDropsTheOldestWhenFull) {
  thumbnails::ThumbnailAllowList list;
  std::vector<std::string> addresses;
  for (std::size_t i = 0; i < thumbnails::ThumbnailAllowList::kCapacity; ++i) {
    addresses.push_back("https://img.example/" + std::to_string(i));
  }
  // Fills the list to exactly its capacity.
  list.add(addresses);
  list.add({"https://img.example/0"});  // present: its place is not refreshed
  EXPECT_EQ(list.size(), thumbnails::ThumbnailAllowList::kCapacity);
  // One new address evicts the oldest, address 0, because re-adding it did not move it forward.
  list.add({"https://img.example/new"});
  EXPECT_FALSE(list.contains("https://img.example/0"));
  EXPECT_TRUE(list.contains("https://img.example/1"));
  EXPECT_TRUE(list.contains("https://img.example/new"));
  EXPECT_EQ(list.size(), thumbnails::ThumbnailAllowList::kCapacity);
}

TEST(HostName, FallsThroughBlankAndControlCandidates) {
  using Source = std::function<std::optional<std::string>()>;
  // Wraps a fixed answer as a host-name source.
  const auto gives = [](std::optional<std::string> text) -> Source { return [text] { return text; }; };
  struct Case {
    Source system, file, command;
    std::string expected;
  };
  // Sources are tried as system, file, then command. Each answer is trimmed and skipped when blank
  // or holding a control character such as 0x01 or 0x7f; when none is usable, the name is empty.
  const std::vector<Case> cases = {
      {gives(" desk-1\n"), gives("file"), gives("cmd"), "desk-1"},
      {gives("  \t"), gives("from-file\n"), gives("cmd"), "from-file"},
      {gives(std::nullopt), gives("bad\x01name"), gives(" from-cmd\n"), "from-cmd"},
      {gives(""), gives(std::nullopt), gives("\x7f"), ""},
      {gives(""), gives(""), gives(std::nullopt), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(core::resolve_host_name({c.system, c.file, c.command}), c.expected);
}

TEST(InstalledBuild, ReadsTheBuildIdAsADecimalNumber) {
  // Without an argument the build's own id is read, which is 20 in the test build; a leading zero
  // is allowed, and any non-digit gives 0.
  EXPECT_EQ(updates::installed_build_number(), 20u);
  EXPECT_EQ(updates::installed_build_number("07"), 7u);
  EXPECT_EQ(updates::installed_build_number("2a"), 0u);
}

}  // namespace
}  // namespace corvane
