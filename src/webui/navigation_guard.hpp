#pragma once
// The only places a web view may load: the application's own scheme on the host
// "localhost", any path. Nothing is admitted over http or https: the interface is
// never served that way, and a loopback name there would let any local listener
// serve a page that holds the command bridge.
#include <string_view>

#include "url/url.hpp"

namespace corvane::navigation {

bool is_allowed_navigation(const url::Url& url);

// Parses first; text that is not a URL is refused.
bool is_allowed_navigation_text(std::string_view url);

}  // namespace corvane::navigation
