// The single-owner check against the real stand-in: a second core started through
// its own guard on the data directory a running stand-in owns. The stand-in's
// scenario makes the second launch refuse, boot anyway or never end.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>

#include "diagnostics/intruder_core.hpp"
#include "support/sealed_runtime.hpp"
#include "support/standin_core.hpp"
#include "support/test_paths.hpp"

namespace corvane::acceptance {
namespace {

// Whether any process runs with the launch id on its command line.
bool launch_alive(const std::string& launch_id) {
  // Reads each /proc entry's cmdline; entries that are not processes have no such file, so the
  // read string is empty and cannot match.
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(launch_id) != std::string::npos && cmdline.find("corvaned") != std::string::npos) return true;
  }
  return false;
}

ContendOutcome contend_with(const nlohmann::json& second_launch, const std::string& launch_id) {
  test::StandinCore running(test::with_scenario({{"launches", {{"2", second_launch}}}}));
  ContendPlace place{test::bin_dir() / "corvane-core-guard", test::built_runtime_dir(), running.data_dir(), launch_id,
                     std::chrono::milliseconds(1500)};
  return contend_for_data_dir(place);
}

TEST(IntruderCore, RefusesBootsOrHangs) {
  struct Case {
    std::string name;
    nlohmann::json second_launch;
    bool passed;
    std::string detail;
  };
  // A refusal passes, and a multi-line stderr is joined into one line with spaces. Exiting,
  // whether with 0 at start or with 7 after a delay, fails as a second boot. A launch that never
  // ends fails with the 15 second detail.
  const std::vector<Case> cases = {
      {"refuses", nlohmann::json::object(), true,
       "second core refused: corvaned: already running for this data directory"},
      {"refuses on several lines",
       {{"single_owner", false}, {"stderr_text", "corvaned: already running\nfor this\ndata directory\n"},
        {"exit_at_start", 3}},
       true, "second core refused: corvaned: already running for this data directory"},
      {"prints the ready line",
       {{"single_owner", false}, {"exit_after_ms", 100}, {"exit_code", 7}}, false,
       "a second core booted on the data dir the running one owns"},
      {"exits 0", {{"single_owner", false}, {"exit_at_start", 0}}, false,
       "a second core booted on the data dir the running one owns"},
      {"never ends", {{"single_owner", false}}, false, "second writer did not refuse within 15 seconds"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets its own launch id, so a leftover process from one case cannot satisfy or
    // spoil the liveness check of another.
    const std::string launch_id = "acceptance-intruder-test-" + std::to_string(++n);
    const auto outcome = contend_with(c.second_launch, launch_id);
    EXPECT_EQ(outcome.passed, c.passed) << c.name << ": " << outcome.detail;
    EXPECT_EQ(outcome.detail, c.detail) << c.name;
    // Whatever the outcome, contend_for_data_dir must leave no intruder running.
    EXPECT_FALSE(launch_alive(launch_id)) << c.name << ": the intruder is gone afterwards";
  }
}

TEST(IntruderCore, NoPackagedCoreToContendWith) {
  test::StandinCore running;
  // The runtime dir given here holds no core, and the expected detail names that dir plus
  // corvaned/corvaned.
  ContendPlace place{test::bin_dir() / "corvane-core-guard", running.data_dir() / "nowhere", running.data_dir(),
                     "acceptance-intruder-none"};
  const auto outcome = contend_for_data_dir(place);
  EXPECT_FALSE(outcome.passed);
  EXPECT_EQ(outcome.detail, "no packaged core at " + (running.data_dir() / "nowhere/corvaned/corvaned").string() +
                                " to contend with");
}

}  // namespace
}  // namespace corvane::acceptance
