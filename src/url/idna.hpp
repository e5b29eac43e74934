#pragma once
// Domain to ASCII for special-scheme hosts.
#include <optional>
#include <string>
#include <string_view>

namespace corvane::url {

// Maps a (valid UTF-8) domain to its ASCII form, or nothing when it is not a valid
// domain. Plain ASCII domains without an "xn--" label are only lower-cased; any
// other domain goes through UTS #46 ToASCII with the URL Standard's (non-strict)
// settings: CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off, CheckBidi and
// CheckJoiners on, non-transitional processing.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace corvane::url
