// The one strict reader: members in document order with their repeats, number
// kinds, the nesting limit without recursion past it, and overflow by choice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/args_json.hpp"
#include "json/strict_json.hpp"

namespace corvane::json {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

TEST(StrictJson, KeepsMembersInOrderWithRepeatsAndNumberKinds) {
  // All four members are kept, including both "b".
  const auto root = parse_strict(R"( {"b":1,"a":-2,"b":2.0,"c":18446744073709551616} )");
  ASSERT_TRUE(root) << root.error();
  const auto& members = *root->members();
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[2].key, "b");
  // Number kinds here are 1 as unsigned, -2 as signed, 2.0 as double because of its fraction, and
  // 18446744073709551616 as double, since it is 2^64, one past the largest unsigned 64-bit value.
  EXPECT_TRUE(std::holds_alternative<std::uint64_t>(members[0].value.value));
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(members[1].value.value));
  EXPECT_TRUE(std::holds_alternative<double>(members[2].value.value)) << "written with a fraction";
  EXPECT_TRUE(std::holds_alternative<double>(members[3].value.value)) << "too large for 64 bits";
  // to_json yields an nlohmann::json, whose keys are sorted. The second "b" replaces the first,
  // and 2^64 dumps as 1.8446744073709552e+19.
  EXPECT_EQ(to_json(*root).dump(), R"({"a":-2,"b":2.0,"c":1.8446744073709552e+19})") << "the last repeat wins";
}

TEST(StrictJson, NestingStopsAtTheLimitAndErrorsNameTheByte) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {nested_arrays(127), true},
      {nested_arrays(128), true},
      {nested_arrays(129), false},
      {nested_arrays(100'000), false},
      {std::string(100'000, '{'), false},
  };
  // The 100,000 unclosed braces are refused at the depth limit, before the text ends.
  for (const auto& [text, accepted] : cases) {
    EXPECT_EQ(parse_strict(text).has_value(), accepted) << text.size();
  }
  // Byte offsets count from zero, so the 129th '[' is byte 128.
  EXPECT_EQ(parse_strict(nested_arrays(129)).error(), "the JSON text nests deeper than 128 levels at byte 128");
  // Byte 7 is the '}' that stands where the trailing comma promised a key.
  EXPECT_EQ(parse_strict(R"({"a":1,})").error(), "expected a string at byte 7");
  EXPECT_EQ(parse_strict("[1] x").error(), "trailing characters after the JSON value at byte 4");
}

TEST(StrictJson, OverflowFailsTheTextUnlessKept) {
  // Here byte 6 is the ']' just past 1e400, so the offset given is where the number ends.
  EXPECT_EQ(parse_strict("[1e400]").error(), "number out of range at byte 6");
  // With keep_overflow the text is accepted: -1e400 becomes negative infinity and 1e-400 becomes
  // 0.0.
  const auto kept = parse_strict("[-1e400, 1e-400]", {.keep_overflow = true});
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(std::get<double>(kept->items()->at(0).value), -INFINITY);
  EXPECT_EQ(std::get<double>(kept->items()->at(1).value), 0.0) << "too small rounds to zero";
  // nlohmann dumps a non-finite double as null.
  EXPECT_EQ(to_json(*kept).dump(), "[null,0.0]");
}

TEST(StrictJson, ThePagesArgumentsUseTheSameLimit) {
  // The argument object is the outermost level.
  const auto at_limit = commands::parse_command_args(R"({"x":)" + nested_arrays(127) + "}");
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_FALSE(commands::parse_command_args(R"({"x":)" + nested_arrays(128) + "}").has_value());
  // A valid JSON value that is not an object is refused with its own message.
  EXPECT_EQ(commands::parse_command_args("[]").error(), "the arguments are not a JSON object");
}

}  // namespace
}  // namespace corvane::json
