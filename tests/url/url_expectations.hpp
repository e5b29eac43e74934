#pragma once
// Compares a parse result with an expected row of the form the URL Standard's test data
// and tests/url/cases.json share: {"failure": true} or the components by name.
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "url/url.hpp"

namespace corvane::url::test {

// Parses the row's "input" against its optional "base" (a string or null).
std::expected<Url, ParseError> parse_row(const nlohmann::json& row);

// Empty when the result matches; otherwise one line per difference.
std::string mismatches(const std::expected<Url, ParseError>& result, const nlohmann::json& expected);

bool expects_failure(const nlohmann::json& expected);

// "input" (against "base") for failure messages.
std::string describe_row(const nlohmann::json& row);

}  // namespace corvane::url::test
