// The depth-limited reader of JSON from other processes and remote peers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/bounded_json.hpp"

namespace corvane::json {
namespace {

// `depth` arrays, one inside the other, around a 1.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + "1" + std::string(depth, ']'); }

// `depth` objects, each the member "a" of the one around it.
std::string nested_objects(std::size_t depth) {
  // Example with depth 2: the result is {"a":{"a":1}}. Each object counts as one level, just as
  // each array does.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  text += std::string(depth, '}');
  return text;
}

// The limit is 128 levels, counting arrays and objects together. The "wide" text holds 20,001
// inner arrays but is only 2 deep, so it is the depth that is limited, not the number of
// containers.
TEST(BoundedJson, AcceptsUpToTheLimitAndRefusesDeeper) {
  std::string wide = "[";
  for (int i = 0; i < 20'000; ++i) wide += "[1],";
  wide += "[1]]";
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  // The mixed cases count the outer object as a level, so 1 + 127 arrays is exactly 128.
  const std::vector<Case> cases = {
      {"arrays 127", nested_arrays(127), true},
      {"arrays 128", nested_arrays(128), true},
      {"arrays 129", nested_arrays(129), false},
      {"arrays 100000", nested_arrays(100'000), false},
      {"arrays 100000 never closed", std::string(100'000, '['), false},
      {"objects 127", nested_objects(127), true},
      {"objects 128", nested_objects(128), true},
      {"objects 129", nested_objects(129), false},
      {"objects 100000", nested_objects(100'000), false},
      {"object around arrays, 128", "{\"a\":" + nested_arrays(127) + "}", true},
      {"object around arrays, 129", "{\"a\":" + nested_arrays(128) + "}", false},
      {"wide but shallow", wide, true},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_bounded(c.text);
    ASSERT_EQ(parsed.has_value(), c.accepted) << c.name;
    // An accepted text must dump exactly as the unlimited nlohmann parser dumps it, so the depth
    // check changes no value.
    if (parsed) {
      // What callers do next with a reply: dump it for the page.
      EXPECT_EQ(parsed->dump(), nlohmann::json::parse(c.text).dump()) << c.name;
    } else {
      // Every refusal here gets the depth message, including the 100,000 brackets that never
      // close. So the depth is found before the reader reaches the end of the text and its syntax
      // error.
      EXPECT_EQ(parsed.error(), "the JSON text nests deeper than 128 levels") << c.name;
    }
  }
}

TEST(BoundedJson, ReadsOrdinaryTextsAndReportsSyntaxErrors) {
  // White space around the value is accepted.
  const auto value = parse_bounded(R"( {"b":[1,2.5,"x",null,true],"a":{}} )");
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, nlohmann::json::parse(R"({"b":[1,2.5,"x",null,true],"a":{}})"));

  // The default result sorts keys, while PageJson keeps "b" before "a".
  const auto ordered = parse_bounded<PageJson>(R"({"b":1,"a":2})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->dump(), R"({"b":1,"a":2})");

  // Each bad text carries nlohmann's own "parse error" wording rather than a message of the
  // reader's.
  for (const std::string_view bad : {"", "not json", "[1,]", "{\"a\":1} x", "[1"}) {
    const auto parsed = parse_bounded(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_NE(parsed.error().find("parse error"), std::string::npos) << parsed.error();
  }
  // The second argument sets the limit: 3 arrays exceed a limit of 2, and 2 arrays reach it.
  EXPECT_FALSE(parse_bounded(nested_arrays(3), 2));
  EXPECT_TRUE(parse_bounded(nested_arrays(2), 2));
}

TEST(BoundedJson, RefusesANulByteWhereverItStands) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
  };
  // "12\0" "3"s is split so that the 3 is not read as part of an octal escape. The s suffix then
  // covers the joined literal, so the NUL stays inside a 4-byte string.
  const std::vector<Case> cases = {
      {"after an object", "{\"a\":1}\0"s},
      {"after an object, then more bytes", "{\"a\":1}\0{\"b\":2} trailing"s},
      {"after a number", "5\0"s},
      {"after a number, then more bytes", "5\0\x01\xff"s},
      {"after the value and white space", "[1] \n\0"s},
      {"before the value", "\0{\"a\":1}"s},
      {"alone", "\0"s},
      {"between members", "{\"a\":1,\0\"b\":2}"s},
      {"inside a string", "{\"a\":\"x\0y\"}"s},
      {"inside a key", "{\"a\0\":1}"s},
      {"inside a number", "12\0" "3"s},
  };
  for (const auto& c : cases) {
    const auto sorted = parse_bounded(c.text);
    ASSERT_FALSE(sorted) << c.name << ": read as " << sorted->dump();
    EXPECT_EQ(sorted.error(), "the JSON text holds a NUL byte") << c.name;
    // The PageJson reader refuses the same texts.
    EXPECT_FALSE(parse_bounded<PageJson>(c.text)) << c.name;
  }
  // The escaped form is an ordinary character of a string.
  const auto escaped = parse_bounded(R"({"a":"x\u0000y"})");
  ASSERT_TRUE(escaped) << escaped.error();
  EXPECT_EQ((*escaped)["a"], "x"s + '\0' + "y");
}

}  // namespace
}  // namespace corvane::json
