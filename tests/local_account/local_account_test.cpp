// scripts/local-account.sh as a new user walks it: the program signs in against the
// local account stub, and when it ends nothing is left: no keyring item of its
// namespace, no data directory, no stub.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "shell/devtools.hpp"
#include "shell/shell_launch.hpp"
#include "support/child_process.hpp"
#include "support/program_run.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/virtual_display.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string keyring_items(const std::string& service) {
  const auto found = run_program({"secret-tool", "search", "--all", "service", service});
  return found.out + found.err;
}

TEST(LocalAccount, SignsInAgainstTheStubAndLeavesNothingBehind) {
  TempDir logs;
  fs::create_directories(logs.path() / "xvfb");
  fs::create_directories(logs.path() / "run");
  VirtualDisplay display(logs.path() / "xvfb");
  const auto port = free_port();
  auto env = process_environment();
  env["DISPLAY"] = display.name();
  env.erase("WAYLAND_DISPLAY");
  env["QT_QPA_PLATFORM"] = "xcb";
  env["QTWEBENGINE_CHROMIUM_FLAGS"] = "--disable-gpu";
  env["QTWEBENGINE_REMOTE_DEBUGGING"] = "127.0.0.1:" + std::to_string(port);
  const auto script = source_dir() / "scripts/local-account.sh";
  ChildProcess run(script,
                   {script.string(), "--build-dir", binary_dir().string(), "--program",
                    (bin_dir() / "corvane-test").string()},
                   env, logs.path() / "run");

  // The script names the stub's address and the data directory on its standard error.
  std::smatch found;
  const std::regex announced(R"(account stub at (http://127\.0\.0\.1:(\d+)), data in (\S*corvane-acceptance-([0-9a-f]{32})))");
  ASSERT_TRUE(eventually([&] {
    const auto text = run.stderr_text();
    return std::regex_search(text, found, announced);
  }, 60s)) << run.stderr_text();
  const std::string err = run.stderr_text();
  ASSERT_TRUE(std::regex_search(err, found, announced));
  const auto stub_port = static_cast<unsigned short>(std::stoi(found[2]));
  const fs::path data = found[3].str();
  const std::string ns = found[4];

  auto page = open_bridged_page(port);
  ASSERT_TRUE(page) << run.stderr_text();
  EXPECT_EQ(wait_in_page(*page, "!!window.__corvaneHost"), true);
  const auto signed_in =
      invoke(*page, "account_password", R"({"intent":"signin","email":"new.user@example.test","password":"pw"})");
  ASSERT_EQ(signed_in.value("ok", false), true) << signed_in.dump();
  EXPECT_EQ(nlohmann::json::parse(signed_in["value"].get<std::string>())["status"], "signed_in");
  EXPECT_NE(keyring_items("Corvane.acceptance." + ns), "") << "the session lives under the run's own namespace";
  EXPECT_TRUE(fs::is_directory(data));

  run.send_signal(SIGTERM);
  const auto ended = run.wait(60s);
  ASSERT_TRUE(ended.has_value()) << run.stderr_text();
  EXPECT_EQ(ended->exit_code, 0) << run.stderr_text();
  EXPECT_EQ(keyring_items("Corvane.acceptance." + ns), "");
  EXPECT_FALSE(fs::exists(data.parent_path())) << "the run's directory is removed";
  EXPECT_FALSE(port_open(stub_port)) << "the stub has ended";
}

// A process as /proc shows it: the start time tells a pid's reuse apart.
struct ProcessId {
  pid_t pid;
  unsigned long long start;
  std::string name;
};

struct ProcessEntry {
  ProcessId id;
  pid_t parent;
  char state;
};

std::vector<ProcessEntry> process_table() {
  std::vector<ProcessEntry> table;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const auto name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const auto stat = read_file(entry.path() / "stat");
    const auto open = stat.find('(');
    const auto close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    ProcessEntry process{{std::stoi(name), 0, stat.substr(open + 1, close - open - 1)}, 0, '?'};
    std::string skipped;
    fields >> process.state >> process.parent;
    for (int field = 5; field < 22; ++field) fields >> skipped;  // up to the start time, field 22
    fields >> process.id.start;
    table.push_back(process);
  }
  return table;
}

// Every process below root, however deep.
std::vector<ProcessId> descendants_of(pid_t root) {
  const auto table = process_table();
  std::vector<ProcessId> found;
  std::vector<pid_t> parents = {root};
  for (std::size_t next = 0; next < parents.size(); ++next) {
    for (const auto& process : table) {
      if (process.parent == parents[next]) {
        found.push_back(process.id);
        parents.push_back(process.id.pid);
      }
    }
  }
  return found;
}

std::string still_running(const std::vector<ProcessId>& processes) {
  std::string left;
  const auto table = process_table();
  for (const auto& process : processes) {
    for (const auto& now : table) {
      if (now.id.pid == process.pid && now.id.start == process.start && now.state != 'Z') {
        left += " " + process.name + "(" + std::to_string(process.pid) + ")";
      }
    }
  }
  return left;
}

// What a new user on a machine without a desktop session meets: no display, no
// session bus, no keyring. The script brings its own, signs in with any e-mail, opens a
// listed dossier and a new one on the subject typed, and a TERM to it or a Ctrl-C at its
// terminal (INT to its process group) ends every process it started, Corvane's core among
// them, and removes its keyring and data.
TEST(LocalAccount, HeadlessRunSignsInAndAStopLeavesNoProcess) {
  struct Case {
    const char* name;
    bool whole_group;  // Ctrl-C at a terminal signals the foreground process group
    int signal_number;
  };
  for (const Case& stop : {Case{"TERM to the script", false, SIGTERM}, Case{"Ctrl-C", true, SIGINT}}) {
    SCOPED_TRACE(stop.name);
    TempDir logs;
    fs::create_directories(logs.path() / "run");
    fs::create_directories(logs.path() / "xdg-runtime");
    const auto port = free_port();
    auto env = process_environment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QTWEBENGINE_CHROMIUM_FLAGS"}) {
      env.erase(name);
    }
    env["XDG_RUNTIME_DIR"] = (logs.path() / "xdg-runtime").string();  // no user bus there either
    env["QTWEBENGINE_REMOTE_DEBUGGING"] = "127.0.0.1:" + std::to_string(port);
    const auto script = source_dir() / "scripts/local-account.sh";
    // setsid makes the script lead a process group of its own, as a terminal's foreground job does.
    ChildProcess run("/usr/bin/setsid",
                     {"setsid", script.string(), "--build-dir", binary_dir().string(), "--program",
                      (bin_dir() / "corvane-test").string()},
                     env, logs.path() / "run");

    std::smatch found;
    const std::regex announced(R"(account stub at http://127\.0\.0\.1:(\d+), data in (\S*corvane-acceptance-[0-9a-f]{32}))");
    ASSERT_TRUE(eventually([&] {
      const auto text = run.stderr_text();
      return text.find("Corvane runs as process") != std::string::npos;
    }, 60s)) << run.stderr_text();
    const std::string err = run.stderr_text();
    ASSERT_TRUE(std::regex_search(err, found, announced)) << err;
    const auto stub_port = static_cast<unsigned short>(std::stoi(found[1]));
    const fs::path data = found[2].str();

    auto page = DevToolsPage::connect(port, "corvane-app://localhost/index.html");
    ASSERT_TRUE(page) << run.stderr_text();
    EXPECT_EQ(wait_in_page(*page, "!!window.__corvaneHost"), true);
    const auto signed_in =
        invoke(*page, "account_password", R"({"intent":"signin","email":"new.user@example.test","password":"any"})");
    ASSERT_EQ(signed_in.value("ok", false), true) << signed_in.dump() << run.stderr_text();
    EXPECT_EQ(nlohmann::json::parse(signed_in["value"].get<std::string>())["status"], "signed_in");
    const auto verified = invoke(*page, "session_verify", "{}");
    EXPECT_EQ(verified.value("ok", false), true) << verified.dump();
    // The session state holds no address: the account the program shows is the start-up snapshot's.
    const auto state = invoke(*page, "bootstrap", "{}");
    ASSERT_EQ(state.value("ok", false), true) << state.dump();
    EXPECT_EQ(nlohmann::json::parse(state["value"].get<std::string>())["account"]["email"], "new.user@example.test")
        << "the account is the one signed in with: " << state.dump();
    const auto core = invoke(*page, "core_ensure_started", "{}");
    EXPECT_EQ(core.value("ok", false), true) << core.dump();

    // What a new user does next, through the program's own path to its core: a listed
    // dossier opens, and New research on the subject typed opens that subject.
    std::uint64_t request_id = 0;
    const auto ask_core = [&](const std::string& operation, const nlohmann::json& query, const nlohmann::json& body) {
      const auto answered = invoke(*page, "core_request",
                                   nlohmann::json{{"operation", operation}, {"query", query}, {"body", body},
                                                  {"requestId", ++request_id}}
                                       .dump());
      EXPECT_EQ(answered.value("ok", false), true) << operation << ": " << answered.dump();
      const auto answer = answered.value("ok", false) ? nlohmann::json::parse(answered["value"].get<std::string>())
                                                      : nlohmann::json::array({0, nullptr});
      EXPECT_EQ(answer[0], 200) << operation << ": " << answer.dump();
      return answer[1];
    };
    const auto listed = ask_core("research.state", nullptr, nullptr);
    ASSERT_TRUE(listed.contains("dossiers") && !listed["dossiers"].empty()) << listed.dump();
    const std::string first = listed["dossiers"][0]["subject"];
    EXPECT_EQ(ask_core("research.state", {{"subject", first}}, nullptr)["dossier"]["subject"], first);
    const auto listings = ask_core("market.search", {{"q", "Reliance"}, {"limit", "8"}}, nullptr);
    ASSERT_FALSE(listings["results"].empty()) << listings.dump();
    EXPECT_EQ(listings["results"][0]["symbol"], "RELIANCE");
    const auto opened = ask_core("research.open", nullptr, {{"subject", "RELIANCE"}, {"exchange", "NSE"}});
    EXPECT_EQ(opened["dossier"]["subject"], "RELIANCE") << opened.dump();
    EXPECT_EQ(ask_core("research.state", {{"subject", "RELIANCE"}}, nullptr)["dossier"]["subject"], "RELIANCE");

    const auto started = descendants_of(run.pid());
    const auto named = [&](const std::string& name) {
      return std::any_of(started.begin(), started.end(), [&](const ProcessId& p) { return p.name == name; });
    };
    EXPECT_TRUE(named("Xvfb") && named("dbus-daemon") && named("gnome-keyring-d") && named("corvaned"))
        << "a display, a bus, a keyring and the core of the run's own:" << still_running(started);

    page.reset();
    ::kill(stop.whole_group ? -run.pid() : run.pid(), stop.signal_number);
    const auto ended = run.wait(90s);
    ASSERT_TRUE(ended.has_value()) << run.stderr_text();
    EXPECT_EQ(ended->exit_code, 0) << run.stderr_text();
    std::string left;
    EXPECT_TRUE(eventually([&] { return (left = still_running(started)).empty(); }, 20s))
        << "still running:" << left;
    EXPECT_FALSE(fs::exists(data.parent_path())) << "the run's directory, its keyring's files among them, is removed";
    const auto ns = data.filename().string().substr(std::string("corvane-acceptance-").size());
    EXPECT_EQ(keyring_items("Corvane.acceptance." + ns), "") << "nothing of the run in the caller's keyring";
    EXPECT_FALSE(port_open(stub_port)) << "the stub has ended";
  }
}

}  // namespace
}  // namespace corvane::test
