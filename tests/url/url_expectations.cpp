/*
 * Turns rows of the URL test tables into parse calls and compares the resulting Url with the row's
 * expected components. parse_row parses the optional base first and then parses the input against
 * it. mismatches either checks that a failure was expected or walks a fixed table of component
 * getters, comparing only the names the row provides. describe_row labels a row in failure output.
 */
#include "url/url_expectations.hpp"

#include <array>
#include <functional>
#include <utility>

#include "url/form_urlencoded.hpp"

namespace corvane::url::test {
namespace {

using Getter = std::function<std::string(const Url&)>;

// A function-local static, built on first use; its order sets the order of lines in a mismatch
// report.
const std::array<std::pair<const char*, Getter>, 12>& component_getters() {
  static const std::array<std::pair<const char*, Getter>, 12> getters{{
      {"href", &Url::href},
      {"origin", &Url::origin},
      {"protocol", &Url::protocol},
      {"username", [](const Url& u) { return u.username(); }},
      {"password", [](const Url& u) { return u.password(); }},
      {"host", &Url::host},
      {"hostname", &Url::hostname},
      {"port", &Url::port},
      {"pathname", &Url::pathname},
      {"search", &Url::search},
      {"hash", &Url::hash},
      // The query as the form serialiser writes it back after parsing it.
      {"searchParams", [](const Url& u) { return serialize_form(parse_form(u.query().value_or(""))); }},
  }};
  return getters;
}

}  // namespace

std::expected<Url, ParseError> parse_row(const nlohmann::json& row) {
  const std::string input = row.at("input").get<std::string>();
  const auto base_it = row.find("base");
  if (base_it == row.end() || base_it->is_null()) return parse(input);
  const auto base = parse(base_it->get<std::string>());
  // If the base fails to parse, the whole row fails with the base's error, which satisfies rows
  // that expect failure.
  if (!base) return std::unexpected(base.error());
  return parse(input, &*base);
}

bool expects_failure(const nlohmann::json& expected) { return expected.value("failure", false); }

std::string mismatches(const std::expected<Url, ParseError>& result, const nlohmann::json& expected) {
  // A row marked as a failure only checks that parsing failed; its other members are ignored.
  if (expects_failure(expected)) return result ? "parsed as " + result->href() + ", expected a failure\n" : "";
  if (!result) return "failed (" + result.error().reason + "), expected " + expected.value("href", "") + "\n";
  std::string out;
  for (const auto& [name, getter] : component_getters()) {
    const auto want = expected.find(name);
    // Components the row leaves out are not checked, so a row may name only some of them.
    if (want == expected.end()) continue;
    const std::string got = getter(*result);
    if (got != want->get<std::string>()) {
      // got is quoted by hand, while dump prints the expectation as JSON with its own quotes and
      // escapes, e.g. pathname: got "/a", expected "/b".
      out += std::string(name) + ": got \"" + got + "\", expected " + want->dump() + "\n";
    }
  }
  return out;
}

std::string describe_row(const nlohmann::json& row) {
  std::string out = row.at("input").dump();
  if (const auto base = row.find("base"); base != row.end() && !base->is_null()) out += " against " + base->dump();
  return out;
}

}  // namespace corvane::url::test
