// build/bin/corvane in acceptance mode refuses broker origins that are not
// loopback addresses, with the acceptance refusal line and exit code 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// The same namespace names the data directory, fills the marker file and is passed in the
// environment, so all three places that carry it agree.
constexpr const char* kNamespace = "0123456789abcdef0123456789abcdef";

struct AcceptanceRun {
  test::TempDir temp;
  // canonical resolves any links in the temporary path, so every path handed to the program is
  // absolute and fully resolved.
  fs::path root = fs::canonical(temp.path());
  fs::path directory = root / (std::string("corvane-acceptance-") + kNamespace);
  fs::path capture = root / "capture";

  AcceptanceRun() {
    fs::create_directory(directory);
    fs::create_directory(capture);
    // The temporary stream is closed at the end of the statement, so the marker file is complete
    // before run starts the program.
    std::ofstream(directory / ".acceptance-namespace") << kNamespace;
  }

  // Ends with the exit code, or -1 when the program did not end in time.
  int run(const std::string& origins, std::string& stderr_text) {
    const auto program = test::bin_dir() / "corvane";
    test::ChildProcess corvane(program, {program.string(), "--acceptance=signed-out"},
                               {{"PATH", "/usr/bin:/bin"},
                                {"HOME", root.string()},
                                {"XDG_DATA_HOME", root.string()},
                                {"CORVANE_ACCEPTANCE", "1"},
                                {"CORVANE_ACCEPTANCE_NAMESPACE", kNamespace},
                                {"CORVANE_DATA_DIR", directory.string()},
                                {"CORVANE_ACCEPTANCE_BROKER_ORIGINS", origins}},
                               capture);
    const auto ended = corvane.wait(std::chrono::seconds(30));
    stderr_text = corvane.stderr_text();
    // Both a timeout and an ended process without an exit code give -1, so the expectation of 2
    // fails in either case.
    return ended && ended->exit_code ? *ended->exit_code : -1;
  }
};

TEST(CorvaneAcceptanceBrokerOrigins, ANonLoopbackOriginIsRefusedBeforeAnythingStarts) {
  for (const std::string origins : {R"({"kite_api":"https://api.kite.trade"})", R"({"upstox_api":"http://localhost:9"})",
                                    "not json"}) {
    // A fresh sandbox for each origin, so the logs check below cannot see anything left by an
    // earlier run.
    AcceptanceRun run;
    std::string errors;
    EXPECT_EQ(run.run(origins, errors), 2) << origins;
    EXPECT_EQ(errors, "Acceptance isolation refused: Broker origins must be http://127.0.0.1 addresses.\n") << origins;
    // The constructor already made the data directory, so the check looks for the logs folder
    // inside it.
    EXPECT_FALSE(fs::exists(run.directory / "logs")) << "nothing was created";
  }
}

}  // namespace
}  // namespace corvane
