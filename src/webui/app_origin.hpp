#pragma once
// The application's own origin: the scheme the embedded interface is served under
// and its one host. Distinct from the deep-link scheme "corvane".
#include <string_view>

namespace corvane::navigation {

inline constexpr std::string_view kAppScheme = "corvane-app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kMainPageUrl = "corvane-app://localhost/index.html";
inline constexpr std::string_view kTrayPageUrl = "corvane-app://localhost/index.html#tray";

}  // namespace corvane::navigation
