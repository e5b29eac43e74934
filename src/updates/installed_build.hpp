#pragma once
// The release's build number, as the self-update reports it. It comes from the
// CMake project, like the version.
#include <string_view>

#include "corvane/version.hpp"

namespace corvane::updates {

// The build id read as a decimal number; a non-digit character makes it 0.
constexpr unsigned installed_build_number(std::string_view id = kBuildId) {
  unsigned number = 0;
  for (const char c : id) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + static_cast<unsigned>(c - '0');
  }
  return number;
}

}  // namespace corvane::updates
