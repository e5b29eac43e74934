#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "async/async_runtime.hpp"
#include "net/browser_opener.hpp"
#include "support/temp_dir.hpp"

namespace corvane::net {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts a fake xdg-open at the head of PATH for the life of the fixture; it
// records its argv and its open descriptors, then exits with the given status.
class FakeOpener : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const auto script = dir_.path() / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "out=\"$(dirname \"$0\")\"\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out/argv.tmp\"\n"
                             "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$out/fds.tmp\"\n"
                             "mv \"$out/fds.tmp\" \"$out/fds\"; mv \"$out/argv.tmp\" \"$out/argv\"\n"
                             "exit $(cat \"$out/status\" 2>/dev/null || echo 0)\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("PATH", (dir_.path().string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  std::string wait_for(const std::string& name) {
    const auto file = dir_.path() / name;
    for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return read_text(file);
  }

  test::TempDir dir_;
  std::string saved_path_;
};

TEST_F(FakeOpener, PassesTheUrlAsOneArgumentAndLeaksNoDescriptor) {
  AsyncRuntime runtime(2, 8);
  // A socket without close-on-exec must still not reach the child.
  const int leaky = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(leaky, 0);
  const std::string url = "https://example.com/a b?x=1;$(touch pwned)&y='2'";
  ASSERT_TRUE(open_in_browser(runtime, url, "test: "));
  EXPECT_EQ(wait_for("argv"), url + "\n");
  const std::string fds = wait_for("fds");
  EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
  EXPECT_NE(fds.find("/dev/null"), std::string::npos) << fds;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "pwned"));
  ::close(leaky);
  runtime.stop_and_join();
}

TEST_F(FakeOpener, MissingOpenerIsTheError) {
  AsyncRuntime runtime(2, 8);
  ::setenv("PATH", dir_.path().c_str(), 1);
  std::filesystem::remove(dir_.path() / "xdg-open");
  const auto opened = open_in_browser(runtime, "https://example.com/", "test: ");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "xdg-open could not be started: No such file or directory");
  runtime.stop_and_join();
}

}  // namespace
}  // namespace corvane::net
