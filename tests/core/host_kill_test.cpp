// A host that dies by SIGKILL leaves nothing of the core behind: not the core,
// not a child that ignores SIGTERM, not a grandchild that left the session and
// was orphaned by a double fork.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "guard_support.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;

TEST(HostKill, NothingOfTheCoreOutlivesAKilledHost) {
  TempDir place;
  const auto data = place.path() / "data";
  write_scenario(data, {{"default", {{"record", true}, {"spawn_tree", true}}}});
  ChildProcess host(bin_dir() / "corvane-core-host-probe", {(bin_dir() / "corvane-core-host-probe").string(), data.string()},
                    {{"PATH", std::getenv("PATH")}, {"HOME", place.path().string()}}, place.path());
  const auto give_up = std::chrono::steady_clock::now() + 60s;
  while (host.stdout_text().find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(host.stdout_text().starts_with("ready ")) << host.stdout_text() << host.stderr_text();

  const auto members = tree_members(data);
  ASSERT_EQ(members.size(), 2u);
  std::ifstream launches(data / "standin" / "launches.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(launches, line));
  const auto launch = nlohmann::json::parse(line);
  const std::vector<pid_t> survivors_to_be = {launch["pid"].get<pid_t>(), launch["ppid"].get<pid_t>(),
                                              members.at("sigterm-child"), members.at("orphan-grandchild")};
  for (const pid_t pid : survivors_to_be) ASSERT_TRUE(process_running(pid)) << pid;

  host.send_signal(SIGKILL);
  const auto ended = host.wait();
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->signal, SIGKILL);
  EXPECT_TRUE(wait_until_gone(survivors_to_be));
}

}  // namespace
}  // namespace corvane::test
