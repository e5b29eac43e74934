#pragma once
// The sign-in step of the import from the earlier macOS edition. This platform
// has no such edition to import from: the step answers the initial report and
// reads and writes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace corvane::swift_import {

struct ImportReport {
  std::uint32_t version = 2;
  bool ran = false;
  std::string state = "not_started";
  std::string session = "fresh_sign_in";
  std::uint64_t updated_at = 0;
  std::vector<std::string> imported;
  std::vector<std::string> already_present;
  std::vector<std::string> skipped;
  std::vector<std::string> unreadable;
};

ImportReport run_sign_in_import(const AppHandle& app);

}  // namespace corvane::swift_import
