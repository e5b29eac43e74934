// Black-box tests of build/bin/corvane: what a user sees of start-up, the data
// directory and the logs, and how the process ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/virtual_display.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;
using test::read_file;

fs::path corvane_binary() {
  if (const char* dir = std::getenv("CORVANE_TEST_BIN_DIR"); dir != nullptr && *dir != '\0') {
    return fs::path(dir) / "corvane";
  }
  return test::bin_dir() / "corvane";
}

// A start in a private data base, runtime directory and display: nothing of the
// caller's environment leaks in.
struct Sandbox {
  test::TempDir temp;
  fs::path data_base = temp.path() / "data";
  fs::path home = temp.path() / "home";
  fs::path runtime = temp.path() / "run";
  fs::path capture = temp.path() / "capture";
  test::VirtualDisplay display{make_dir(temp.path() / "xvfb")};

  static fs::path make_dir(const fs::path& dir) {
    fs::create_directories(dir);
    return dir;
  }

  Sandbox() {
    fs::create_directories(data_base);
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    fs::create_directories(capture);
  }

  std::map<std::string, std::string> environment() const {
    return {{"PATH", "/usr/bin:/bin"},
            {"HOME", home.string()},
            {"XDG_DATA_HOME", data_base.string()},
            {"XDG_RUNTIME_DIR", runtime.string()},
            {"DISPLAY", display.name()},
            {"QT_QPA_PLATFORM", "xcb"},
            {"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu"}};
  }
  // The build lays out the sealed runtime (runtime/corvaned) beside the binary, so the
  // program runs as installed and keeps its data in the product's own folder.
  fs::path logs_dir() const { return data_base / "Corvane" / "logs"; }
  bool data_base_is_empty() const { return fs::is_empty(data_base); }
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

mode_t permission_bits(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

bool launched(const Sandbox& sandbox) {
  return read_file(sandbox.logs_dir() / "app-events.log").find(" core app.launch ") != std::string::npos;
}

const std::regex kLaunchLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d core app\.launch corvane 0\.2\.18 \xc2\xb7 linux x86_64)");
// Qt's own records carry their category ("qt.qpa.xcb") as target.
const std::regex kAppLogLine(R"(ts=\d+ (INFO|WARN|ERROR) \[[a-z0-9_:.]+\] .*)");

struct StartCase {
  const char* name;
  std::vector<std::string> args;  // after the program path
  int signal_number;
  const char* signal_text;
  friend void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }
};

class CorvaneStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(CorvaneStart, WritesItsLogsAndExitsCleanlyOnATerminationSignal) {
  const auto& param = GetParam();
  Sandbox sandbox;
  std::vector<std::string> args{corvane_binary().string()};
  args.insert(args.end(), param.args.begin(), param.args.end());
  ChildProcess corvane(corvane_binary(), args, sandbox.environment(), sandbox.capture);

  ASSERT_TRUE(test::eventually([&] { return launched(sandbox); })) << corvane.stderr_text();
  corvane.send_signal(param.signal_number);
  auto ended = corvane.wait();
  ASSERT_TRUE(ended) << "corvane did not end after " << param.signal_text;
  EXPECT_EQ(ended->exit_code, 0) << corvane.stderr_text();
  EXPECT_EQ(corvane.stderr_text(), "");

  EXPECT_EQ(permission_bits(sandbox.logs_dir()), 0700u);
  const auto events_log = sandbox.logs_dir() / "app-events.log";
  EXPECT_EQ(permission_bits(events_log), 0600u);
  auto events = lines_of(read_file(events_log));
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(std::regex_match(events.front(), kLaunchLine)) << events.front();

  const auto app_log = sandbox.logs_dir() / "app.log";
  EXPECT_EQ(permission_bits(app_log), 0600u);
  auto records = lines_of(read_file(app_log));
  ASSERT_FALSE(records.empty());
  for (const auto& record : records) EXPECT_TRUE(std::regex_match(record, kAppLogLine)) << record;
  const std::regex quit_line(std::string(R"(ts=\d+ INFO \[corvane\] quit requested by )") + param.signal_text);
  EXPECT_TRUE(std::regex_match(records.back(), quit_line)) << records.back();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorvaneStart,
    ::testing::Values(StartCase{"NoArguments", {}, SIGTERM, "SIGTERM"},
                      StartCase{"Interrupt", {}, SIGINT, "SIGINT"},
                      StartCase{"HangUp", {}, SIGHUP, "SIGHUP"},
                      // Only the first argument, byte for byte, is the purge switch.
                      StartCase{"PurgeSwitchSecond", {"x", "--purge-user-data"}, SIGTERM, "SIGTERM"},
                      StartCase{"PurgeSwitchOtherCase", {"--Purge-User-Data"}, SIGTERM, "SIGTERM"},
                      StartCase{"PurgeSwitchLonger", {"--purge-user-data=1"}, SIGTERM, "SIGTERM"},
                      // No other argument is an option: each starts the program like any word.
                      StartCase{"SelfTestIsNoOption", {"--self-test"}, SIGTERM, "SIGTERM"},
                      StartCase{"HelpIsNoOption", {"--help"}, SIGTERM, "SIGTERM"},
                      StartCase{"VersionIsNoOption", {"--version", "-h"}, SIGTERM, "SIGTERM"},
                      StartCase{"DashedWordsAreIgnored", {"--no-sandbox", "-v", "--remote-debugging-port=9"}, SIGTERM,
                                "SIGTERM"}),
    [](const auto& info) { return info.param.name; });

TEST(CorvaneEarlyExit, PurgeSwitchEndsSilentlyBeforeAnythingIsCreated) {
  Sandbox sandbox;
  // Without a session bus and without a display (from which GLib would start a
  // bus of its own), the keyring cannot be reached: the purge fails.
  auto environment = sandbox.environment();
  environment.erase("DISPLAY");
  ChildProcess corvane(corvane_binary(), {corvane_binary().string(), "--purge-user-data"}, environment,
                       sandbox.capture);
  auto ended = corvane.wait();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 1);
  EXPECT_EQ(corvane.stdout_text(), "");
  EXPECT_EQ(corvane.stderr_text(), "");
  EXPECT_TRUE(sandbox.data_base_is_empty());
}

TEST(CorvaneEarlyExit, AcceptanceRefusalPrintsOneLineAndCreatesNothing) {
  Sandbox sandbox;
  auto environment = sandbox.environment();
  environment["CORVANE_ACCEPTANCE"] = "1";  // without the phase argument: refused
  ChildProcess corvane(corvane_binary(), {corvane_binary().string()}, environment, sandbox.capture);
  auto ended = corvane.wait();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->exit_code, 2);
  EXPECT_EQ(corvane.stderr_text(),
            "Acceptance isolation refused: Acceptance requires one phase, CORVANE_ACCEPTANCE=1 and an isolated "
            "namespace.\n");
  EXPECT_EQ(corvane.stdout_text(), "");
  EXPECT_TRUE(sandbox.data_base_is_empty());
}

// Without DISPLAY or WAYLAND_DISPLAY the program says in one line that it needs a
// graphical session and names the self-test program beside it, which an installed
// user runs instead; nothing of Qt is heard. Wherever the program lies, the line
// names the self-test beside that place.
TEST(CorvaneEarlyExit, WithoutAGraphicalSessionNamesTheSelfTestBesideIt) {
  Sandbox sandbox;
  const auto place = sandbox.temp.path() / "lib";
  fs::create_directories(place);
  // A link, not a copy of the large binary: /proc/self/exe names the linked path.
  const auto linked_program = place / "corvane";
  std::error_code linked;
  fs::create_hard_link(corvane_binary(), linked_program, linked);
  if (linked) fs::copy_file(corvane_binary(), linked_program);
  auto environment = sandbox.environment();
  environment.erase("DISPLAY");
  environment.erase("QT_QPA_PLATFORM");
  for (const auto& program : {corvane_binary(), linked_program}) {
    ChildProcess corvane(program, {program.string()}, environment, sandbox.capture);
    auto ended = corvane.wait();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit_code, 1);
    EXPECT_EQ(corvane.stdout_text(), "");
    const auto err = corvane.stderr_text();
    EXPECT_TRUE(err.starts_with("corvane: Corvane needs a graphical session")) << err;
    const auto self_test = fs::canonical(program).parent_path() / "corvane-self-test";
    EXPECT_TRUE(err.ends_with("; to run its self-test without one, run " + self_test.string() + ".\n")) << err;
    EXPECT_EQ(lines_of(err).size(), 1u) << err;
  }
  EXPECT_TRUE(sandbox.data_base_is_empty());
}

// The build lays the self-test script beside its host, as the package does: it
// tests the program beside it unless told another, and refuses one not built.
TEST(CorvaneEarlyExit, SelfTestProgramTestsTheProgramBesideIt) {
  Sandbox sandbox;
  const auto real_script = corvane_binary().parent_path() / "corvane-self-test";
  const auto place = sandbox.temp.path() / "lib";
  fs::create_directories(place);
  const auto script = place / "corvane-self-test";
  fs::copy_file(real_script, script);
  std::ofstream(place / "corvane") << "not a program\n";
  auto environment = sandbox.environment();
  environment.erase("DISPLAY");
  const struct {
    fs::path script;
    std::vector<std::string> options;
    fs::path refused;
  } cases[] = {
      {script, {}, place / "corvane"},
      {real_script, {"--program", (place / "missing").string()}, place / "missing"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{c.script.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ChildProcess refused(c.script, args, environment, sandbox.capture);
    const auto ended = refused.wait();
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->exit_code, 2);
    EXPECT_EQ(refused.stderr_text(), "corvane-self-test: " + c.refused.string() + " is not built\n");
  }
}

}  // namespace
}  // namespace corvane
