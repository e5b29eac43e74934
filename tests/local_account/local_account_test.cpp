// scripts/local-account.sh as a new user walks it: the program signs in against the
// local account stub, and when it ends nothing is left: no keyring item of its
// namespace, no data directory, no stub.
#include <signal.h>

#include <gtest/gtest.h>

#include <regex>
#include <thread>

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

}  // namespace
}  // namespace corvane::test
