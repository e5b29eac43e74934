#include "webui/feature_permission.hpp"

#include "url/url.hpp"
#include "webui/navigation_guard.hpp"

namespace corvane::navigation {

bool grants_page_feature(std::string_view window_label, std::string_view origin, PageFeature feature) {
  if (window_label != "main" || feature != PageFeature::audio_capture) return false;
  const auto parsed = url::parse(origin);
  // The application's origin has no port and no user information.
  return parsed.has_value() && is_allowed_navigation(*parsed) && parsed->port().empty() &&
         parsed->username().empty() && parsed->password().empty();
}

}  // namespace corvane::navigation
