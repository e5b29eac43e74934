/*
 * Checks that PageJson keeps members in the order they were written at every depth, both when
 * built in code and when read through parse_bounded<PageJson>. It also checks that in_name_order
 * turns an nlohmann::json into a PageJson whose objects are in key order, keeping each number's
 * exact value and kind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "json/bounded_json.hpp"
#include "json/page_json.hpp"

namespace corvane {
namespace {

TEST(PageJson, KeepsTheWrittenOrderAtEveryDepth) {
  PageJson answer = {{"ok", true}, {"connection_id", "c1"}, {"connection", {{"status", "idle"}, {"broker_id", "z"}}}};
  // Assigning a whole PageJson to a member keeps that inner object's written order.
  answer["sync"] = PageJson{{"updated", 3}, {"added", 0}};
  // Pushing a key and value pair onto an object appends the member after the ones already there,
  // so "detail" ends up third.
  answer["sync"].push_back({"detail", "done"});
  EXPECT_EQ(answer.dump(), R"({"ok":true,"connection_id":"c1","connection":{"status":"idle","broker_id":"z"},)"
                           R"("sync":{"updated":3,"added":0,"detail":"done"}})");

  // A reply passed on as its sender wrote it.
  const auto reply = json::parse_bounded<PageJson>(R"({"z":[{"b":1,"a":2}],"y":null})");
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->dump(), R"({"z":[{"b":1,"a":2}],"y":null})");
}

// Named name order sorts every object in the value and keeps every scalar as it is.
TEST(PageJson, InNameOrderSortsEveryObjectAndKeepsTheValues) {
  // nlohmann::json already holds its keys sorted, so sorted.dump() is the name order that named
  // must reproduce.
  const nlohmann::json sorted = nlohmann::json::parse(
      R"({"revision":1,"phase":"idle","inner":{"z":[{"y":1,"x":2}],"a":null},)"
      R"("big":18446744073709551615,"low":-9223372036854775808,"ratio":0.25,"on":false,"text":"\u00e9"})");
  const PageJson named = in_name_order(sorted);
  EXPECT_EQ(named.dump(), sorted.dump());
  // The largest unsigned and the smallest signed 64-bit values come through exactly and keep their
  // integer kinds, which a trip through double would not.
  EXPECT_EQ(named["big"].get<std::uint64_t>(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_TRUE(named["big"].is_number_unsigned());
  EXPECT_EQ(named["low"].get<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
  EXPECT_TRUE(named["ratio"].is_number_float());
  // A null and an empty array have no objects to sort and come back unchanged.
  EXPECT_EQ(in_name_order(nlohmann::json()).dump(), "null");
  EXPECT_EQ(in_name_order(nlohmann::json::array()).dump(), "[]");
}

}  // namespace
}  // namespace corvane
