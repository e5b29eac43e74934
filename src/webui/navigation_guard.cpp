#include "webui/navigation_guard.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "webui/app_origin.hpp"

namespace corvane::navigation {

bool is_allowed_navigation(const url::Url& url) {
  // The web view registers the scheme with host syntax, so it lower-cases the
  // host; the URL parser keeps a non-special scheme's host as written.
  std::string host = url.hostname();
  std::ranges::transform(host, host.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return url.scheme() == kAppScheme && host == kAppHost;
}

bool is_allowed_navigation_text(std::string_view text) {
  const auto parsed = url::parse(text);
  return parsed.has_value() && is_allowed_navigation(*parsed);
}

}  // namespace corvane::navigation
