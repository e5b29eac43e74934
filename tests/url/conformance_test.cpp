// The URL Standard's own test data (tests/url/data, where it comes from is noted there): every row passes.
#include <gtest/gtest.h>

#include "support/test_paths.hpp"
#include "url/form_urlencoded.hpp"
#include "url/json_file.hpp"
#include "url/url_expectations.hpp"

namespace corvane::url::test {
namespace {

// Data files are looked up under tests/url/data in the directory that source_dir returns.
std::filesystem::path conformance_file(const char* name) { return corvane::test::source_dir() / "tests/url/data" / name; }

TEST(UrlConformance, UrlTestData) {
  const auto path = conformance_file("urltestdata.json");
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
  int rows = 0;
  for (const auto& row : read_json_file(path)) {
    if (row.is_string()) continue;  // section comments
    ++rows;
    // An empty string means every component the row names matched; the streamed text shows the
    // input and its base.
    EXPECT_EQ(mismatches(parse_row(row), row), "") << describe_row(row);
  }
  // Guards against a truncated or wrong file, which would otherwise pass with few or no rows.
  EXPECT_GT(rows, 500);
}

TEST(UrlConformance, UrlencodedParserData) {
  const auto path = conformance_file("urlencoded-parser-data.json");
  ASSERT_TRUE(std::filesystem::exists(path)) << path << " is missing";
  for (const auto& row : read_json_file(path)) {
    if (row.is_string()) continue;
    // Unlike the URL table, this one has no row-count floor, so an empty file passes.
    EXPECT_EQ(parse_form(row.at("input").get<std::string>()), row.at("output").get<FormPairs>())
        << row.at("input").dump();
  }
}

}  // namespace
}  // namespace corvane::url::test
