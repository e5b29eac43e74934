#pragma once
// application/x-www-form-urlencoded: the parser (query strings, form bodies) and the
// serialiser.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::url {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&" (empty pieces skipped) and at the first "=" of each piece (none: empty
// value), turns "+" into a space and decodes percent escapes. Names and values are
// UTF-8, invalid sequences replaced by U+FFFD. Pairs stay in order, duplicates kept.
FormPairs parse_form(std::string_view input);

// "name=value&..." with the form percent-encode set and "+" for a space. Invalid UTF-8
// in a name or value is encoded as U+FFFD.
std::string serialize_form(const FormPairs& pairs);

}  // namespace corvane::url
