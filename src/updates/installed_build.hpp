#pragma once
// The two-character build id of this release, as the self-update reports it.
#include <string_view>

namespace corvane::updates {

inline constexpr std::string_view kInstalledBuildId = "20";

// The build id read as a decimal number; a non-digit character makes it 0.
constexpr unsigned installed_build_number(std::string_view id = kInstalledBuildId) {
  unsigned number = 0;
  for (const char c : id) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

}  // namespace corvane::updates
