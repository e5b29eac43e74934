// The project's own case table, with expected results written by Node's URL and
// URLSearchParams (tests/url/make_expected.mjs).
#include <gtest/gtest.h>

#include <map>

#include "support/test_paths.hpp"
#include "url/form_urlencoded.hpp"
#include "url/json_file.hpp"
#include "url/url.hpp"
#include "url/url_expectations.hpp"

namespace corvane::url::test {
namespace {

const nlohmann::json& table() {
  // A function-local static, so the table file is read once on first use and shared by all three
  // tests.
  static const nlohmann::json json = read_json_file(corvane::test::source_dir() / "tests/url/cases.json");
  return json;
}

std::optional<HostKind> host_kind_named(const std::string& name) {
  static const std::map<std::string, HostKind> kinds{
      {"none", HostKind::None}, {"domain", HostKind::Domain}, {"ipv4", HostKind::IPv4},
      {"ipv6", HostKind::IPv6}, {"opaque", HostKind::Opaque}, {"empty", HostKind::Empty}};
  const auto it = kinds.find(name);
  // Unknown names give nullopt, so the test can report a bad table entry instead of comparing
  // against a wrong kind.
  return it == kinds.end() ? std::nullopt : std::optional(it->second);
}

FormPairs pairs_of(const nlohmann::json& list) { return list.get<FormPairs>(); }

TEST(UrlCases, EveryRowMatchesNode) {
  // Stops the test if the table is empty, since the loop would otherwise pass without checking
  // anything.
  ASSERT_FALSE(table().at("urls").empty());
  for (const auto& row : table().at("urls")) {
    SCOPED_TRACE(describe_row(row) + " (" + row.value("why", "") + ")");
    const auto& expected = row.at("expected");
    const auto result = parse_row(row);
    if (row.contains("bidi_refused")) {
      // Node leaves out UTS #46 CheckBidi, which the URL Standard turns on: the parse must fail.
      EXPECT_FALSE(expects_failure(expected)) << "Node refuses this row too; the bidi_refused mark is stale";
      // The streamed message is built only when the expectation fails, which is when result holds
      // a value, so href() never runs on a failed parse.
      EXPECT_FALSE(result.has_value()) << "parsed as " << result->href();
      continue;
    }
    // mismatches returns empty text when every expected component agrees, so any difference
    // appears in the failure output.
    EXPECT_EQ(mismatches(result, expected), "");
    // The host kind is compared only for rows that name one and parsed successfully.
    if (row.contains("host_kind") && result) {
      const auto kind = host_kind_named(row.at("host_kind"));
      ASSERT_TRUE(kind.has_value()) << "unknown host_kind in the table";
      EXPECT_EQ(result->host_kind(), *kind);
    }
  }
}

TEST(UrlCases, FormRowsMatchNode) {
  for (const auto& row : table().at("forms")) {
    SCOPED_TRACE(row.at("input").dump());
    EXPECT_EQ(parse_form(row.at("input").get<std::string>()), pairs_of(row.at("expected")));
  }
}

TEST(UrlCases, SerializationRowsMatchNode) {
  for (const auto& row : table().at("serializations")) {
    SCOPED_TRACE(row.at("pairs").dump());
    EXPECT_EQ(serialize_form(pairs_of(row.at("pairs"))), row.at("expected").get<std::string>());
  }
}

}  // namespace
}  // namespace corvane::url::test
