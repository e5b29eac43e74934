#pragma once
// Filters the web engine's switch list (QTWEBENGINE_CHROMIUM_FLAGS) before the
// application object exists.
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane::navigation {

// The switches, space separated, without any that starts with one of `prefixes`.
std::string without_switches(std::string_view switches, std::initializer_list<std::string_view> prefixes);

// Makes the engine grant camera and microphone without asking the page's
// permission handler; no build of the program honours it.
inline constexpr std::string_view kFakeMediaUiSwitch = "--use-fake-ui-for-media-stream";

}  // namespace corvane::navigation
