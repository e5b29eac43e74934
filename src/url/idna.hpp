#pragma once
// Domain to ASCII for special-scheme hosts.
#include <optional>
#include <string>
#include <string_view>

namespace corvane::url {

// Maps a (valid UTF-8) domain to its ASCII form, or nothing when it is not a valid
// domain. Plain ASCII domains are only lower-cased; a domain with non-ASCII text or
// an "xn--" label goes through libidn2's non-transitional UTS #46 processing, which
// refuses some hosts a browser accepts (symbols, emoji): such a URL fails to parse.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace corvane::url
