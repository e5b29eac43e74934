#pragma once
// The reader of every JSON text that comes from another process or a remote peer
// (core replies, the account service). Parsing itself never recurses, but whatever
// walks the value afterwards (dumping it for the page, converting it) does: a text
// nested deeper than the limit is refused here as unreadable instead.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "json/page_json.hpp"
#include "json/strict_json.hpp"  // kMaxNesting, shared with the page's arguments

namespace corvane::json {


// Parses exactly one JSON value (white space around it allowed); a text with a NUL
// byte anywhere is refused. A text nested more
// than `max_depth` arrays or objects deep fails like any other unreadable text; the
// error describes the fault.
template <typename Json = nlohmann::json>
std::expected<Json, std::string> parse_bounded(std::string_view text, std::size_t max_depth = kMaxNesting);

extern template std::expected<nlohmann::json, std::string> parse_bounded<nlohmann::json>(std::string_view,
                                                                                       std::size_t);
extern template std::expected<PageJson, std::string> parse_bounded<PageJson>(std::string_view, std::size_t);

}  // namespace corvane::json
