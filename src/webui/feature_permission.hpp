#pragma once
// Which page feature requests the web view grants. Only the main window's page,
// on the application's own origin, may capture audio (voice mode); every other
// feature, window or origin is denied. Nothing is asked and nothing remembered.
#include <string_view>

namespace corvane::navigation {

enum class PageFeature {
  audio_capture,
  video_capture,
  audio_video_capture,
  desktop_capture,
  geolocation,
  notifications,
  mouse_lock,
  other,
};

// `origin` is the requesting security origin as the web view reports it, e.g.
// "corvane-app://localhost/".
bool grants_page_feature(std::string_view window_label, std::string_view origin, PageFeature feature);

}  // namespace corvane::navigation
