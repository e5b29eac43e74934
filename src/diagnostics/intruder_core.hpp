#pragma once
// The single-owner check of the self-test: a second research core is started on
// the data directory the running one owns, exactly as the supervisor starts one
// (sealed runtime, its own process guard), and must refuse. Whatever happens, its
// whole tree is ended through its guard afterwards, so it can never outlive the check.
#include <chrono>
#include <filesystem>
#include <string>

#include "async/async_runtime.hpp"

namespace corvane::acceptance {

struct ContendOutcome {
  bool passed = false;
  std::string detail;  // the check line's detail, PASS or FAIL
};

struct ContendPlace {
  std::filesystem::path guard_program;
  std::filesystem::path runtime_dir;  // holds corvaned/corvaned and the seal
  std::filesystem::path data_dir;     // the one the running core owns
  std::string launch_id;
  std::chrono::milliseconds limit{15'000};
};

// Runs on the blocking pool; never throws.
ContendOutcome contend_for_data_dir(const ContendPlace& place);

}  // namespace corvane::acceptance
