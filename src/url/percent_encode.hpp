#pragma once
// The URL Standard's percent-encode sets and the percent-encoding and -decoding of bytes.
// Every non-ASCII byte is in every set, so encoding UTF-8 byte by byte is the same as
// encoding code point by code point.
#include <string>
#include <string_view>

namespace corvane::url {

enum class EncodeSet {
  C0Control,       // C0 controls and everything above U+007E
  Fragment,        // C0Control + space " < > `
  Query,           // C0Control + space " # < >
  SpecialQuery,    // Query + '
  Path,            // Query + ? ` { }
  Userinfo,        // Path + / : ; = @ [ \ ] ^ |
  Component,       // Userinfo + $ % & + ,
  FormUrlencoded,  // Component + ! ' ( ) ~
  Unreserved,      // everything but A-Z a-z 0-9 - . _ ~ (query values of addresses the host builds)
};

bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `byte` to `out`, as "%XX" (upper-case hex) when it is in `set`.
void append_percent_encoded(std::string& out, unsigned char byte, EncodeSet set);

// Percent-encodes every byte of `bytes` that is in `set`. With `space_as_plus`, a space
// becomes "+" (the form encoding).
std::string percent_encode(std::string_view bytes, EncodeSet set, bool space_as_plus = false);

// Replaces each "%XX" with two hex digits by its byte; anything else is copied.
// The result is bytes, not necessarily valid UTF-8.
std::string percent_decode(std::string_view text);

}  // namespace corvane::url
