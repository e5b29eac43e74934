/*
 * Checks two navigation rules against tables of inputs and expected results. grants_page_feature
 * decides from a window label, a page origin and a feature whether a page request is allowed.
 * without_switches strips named switches from a Chromium command line.
 */
#include "webui/feature_permission.hpp"

#include <gtest/gtest.h>

#include "webui/chromium_switches.hpp"

namespace corvane::navigation {
namespace {

// One row: the window label, the requesting origin, the feature asked for, and whether it should
// be granted.
struct PermissionCase {
  const char* label;
  const char* origin;
  PageFeature feature;
  bool granted;
};

TEST(FeaturePermission, OnlyTheMainWindowsOwnOriginMayCaptureAudio) {
  const PermissionCase cases[] = {
      {"main", "corvane-app://localhost/", PageFeature::audio_capture, true},
      {"main", "corvane-app://localhost", PageFeature::audio_capture, true},
      {"main", "corvane-app://LOCALHOST/", PageFeature::audio_capture, true},
      {"tray", "corvane-app://localhost/", PageFeature::audio_capture, false},
      {"", "corvane-app://localhost/", PageFeature::audio_capture, false},
      {"main", "corvane-app://localhost/", PageFeature::video_capture, false},
      {"main", "corvane-app://localhost/", PageFeature::audio_video_capture, false},
      {"main", "corvane-app://localhost/", PageFeature::desktop_capture, false},
      {"main", "corvane-app://localhost/", PageFeature::geolocation, false},
      {"main", "corvane-app://localhost/", PageFeature::notifications, false},
      {"main", "corvane-app://localhost/", PageFeature::other, false},
      {"main", "corvane-app://localhost:8080/", PageFeature::audio_capture, false},
      {"main", "corvane-app://user@localhost/", PageFeature::audio_capture, false},
      {"main", "corvane-app://example.com/", PageFeature::audio_capture, false},
      {"main", "https://localhost/", PageFeature::audio_capture, false},
      {"main", "http://127.0.0.1:5173/", PageFeature::audio_capture, false},
      {"main", "corvane://localhost/", PageFeature::audio_capture, false},
      {"main", "", PageFeature::audio_capture, false},
      {"main", "not a url", PageFeature::audio_capture, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(grants_page_feature(c.label, c.origin, c.feature), c.granted)
        << c.label << " " << c.origin << " " << static_cast<int>(c.feature);
  }
}

// A named switch is dropped even with an =value, and --remote-debugging also removes
// --remote-debugging-port=9222. The remaining switches are joined by single spaces with no
// trailing blank. --use-fake-device-for-media-stream stays even though it resembles the fake UI
// switch.
TEST(ChromiumSwitches, DropsOnlyTheNamedSwitches) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"--disable-gpu --use-fake-ui-for-media-stream", "--disable-gpu"},
      {"--use-fake-ui-for-media-stream", ""},
      {"--use-fake-ui-for-media-stream=1  --disable-gpu ", "--disable-gpu"},
      {"--use-fake-device-for-media-stream --remote-debugging-port=9222",
       "--use-fake-device-for-media-stream"},
      {"--disable-gpu", "--disable-gpu"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(without_switches(c.in, {"--remote-debugging", kFakeMediaUiSwitch}), c.out) << c.in;
  }
}

}  // namespace
}  // namespace corvane::navigation
