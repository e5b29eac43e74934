#pragma once
// The link policy: what the user or the application asks to open outside the
// application leaves it only as an https or mailto link to a public host,
// without embedded credentials; everything else is refused with a sentence.
#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace corvane::net {

inline constexpr std::string_view kInvalidLinkText = "That is not a valid link.";
inline constexpr std::string_view kSchemeRefusedText = "Only web and email links can be opened here.";
inline constexpr std::string_view kCannotSecureText = "That link cannot be secured.";
inline constexpr std::string_view kCredentialsText = "Links containing embedded credentials cannot be opened.";
inline constexpr std::string_view kNoHostText = "That link has no host.";
inline constexpr std::string_view kLocalTargetText = "Links to this computer or the local network are not opened.";

// The link that may be opened (http raised to https, a mailto query filtered to
// cc, bcc, body and subject), or the refusal sentence.
std::expected<url::Url, std::string> outbound_link(std::string_view text);

}  // namespace corvane::net
