// The URL Standard's own test data (shared/conformance/url). Rows the parser cannot
// pass because libidn2 is stricter than the browser's IDNA are listed with the reason
// in conformance_exceptions.json; such a row must fail to parse (the safe direction).
#include <gtest/gtest.h>

#include <set>

#include "support/test_paths.hpp"
#include "url/form_urlencoded.hpp"
#include "url/json_file.hpp"
#include "url/url_expectations.hpp"

namespace corvane::url::test {
namespace {

std::filesystem::path conformance_file(const char* name) { return shared_dir() / "conformance/url" / name; }

// The keys (input and base) of the listed exception rows.
std::set<std::string> exception_keys() {
  std::set<std::string> keys;
  for (const auto& row : read_json_file(corvane::test::source_dir() / "tests/url/conformance_exceptions.json")) {
    EXPECT_FALSE(row.value("reason", "").empty()) << describe_row(row) << " is listed without a reason";
    keys.insert(describe_row(row));
  }
  return keys;
}

TEST(UrlConformance, UrlTestData) {
  const auto path = conformance_file("urltestdata.json");
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; set CORVANE_SHARED_DIR to the shared directory";
  const auto exceptions = exception_keys();
  std::set<std::string> exceptions_seen;
  int rows = 0;
  for (const auto& row : read_json_file(path)) {
    if (row.is_string()) continue;  // section comments
    ++rows;
    const std::string key = describe_row(row);
    const auto result = parse_row(row);
    if (exceptions.contains(key)) {
      exceptions_seen.insert(key);
      EXPECT_FALSE(result.has_value()) << key << " is a listed exception but parses as " << result->href();
      EXPECT_FALSE(expects_failure(row)) << key << " is listed as an exception but the data expects a failure";
      continue;
    }
    EXPECT_EQ(mismatches(result, row), "") << key;
  }
  EXPECT_GT(rows, 500);
  for (const auto& key : exceptions) {
    EXPECT_TRUE(exceptions_seen.contains(key)) << key << " is listed but not in the data";
  }
}

TEST(UrlConformance, UrlencodedParserData) {
  const auto path = conformance_file("urlencoded-parser-data.json");
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing; set CORVANE_SHARED_DIR to the shared directory";
  for (const auto& row : read_json_file(path)) {
    if (row.is_string()) continue;
    EXPECT_EQ(parse_form(row.at("input").get<std::string>()), row.at("output").get<FormPairs>())
        << row.at("input").dump();
  }
}

}  // namespace
}  // namespace corvane::url::test
