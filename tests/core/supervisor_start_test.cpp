// Starts with the real guard and the sealed stand-in: a good start and its
// events, what the core is given, and handshakes the core gets wrong.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <thread>

#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "diag/diagnostic_log.hpp"
#include "guard_support.hpp"
#include "supervisor_harness.hpp"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using test::SupervisorHarness;
using Events = std::vector<std::pair<std::string, nlohmann::json>>;
const nlohmann::json kEmpty = nlohmann::json::object();

bool has_event(const std::vector<test::RecordedEvent>& events, const std::string& name, const nlohmann::json& payload) {
  for (const auto& event : events) {
    if (event.name == name && event.payload == payload) return true;
  }
  return false;
}

TEST(SupervisorStart, GoodStartThenOrderedStop) {
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"record", true}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  const auto connection = current_core_connection(harness.record());
  ASSERT_TRUE(connection.has_value());
  EXPECT_NE(connection->port, 0);

  // The supervisor's own events; the rehydration that "ready" starts reports on its
  // own (here it is refused, as this harness has no signed-in account).
  auto supervisor_events = test::names_and_payloads(harness.shell().events());
  std::erase_if(supervisor_events, [](const auto& event) { return event.first == "core://hydration-failed"; });
  EXPECT_EQ(supervisor_events, (Events{{"core://status", {{"state", "starting"}}},
                                       {"core://starting", kEmpty},
                                       {"core://status", {{"state", "ready"}}},
                                       {"core://ready", kEmpty}}));

  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_EQ(harness.status().state, "stopped");
  EXPECT_FALSE(current_core_connection(harness.record()).has_value());
  EXPECT_EQ(harness.shutdown_requests().size(), 1u);
  // The refused rehydration reports on its own task and may land after the stop.
  auto events = test::names_and_payloads(harness.shell().events());
  std::erase_if(events, [](const auto& event) { return event.first == "core://hydration-failed"; });
  EXPECT_EQ(events.back(), (std::pair<std::string, nlohmann::json>{"core://status", {{"state", "stopped"}}}));
  for (const auto& [name, payload] : events) EXPECT_NE(name, "core://crashed");
  EXPECT_EQ(harness.shell().tray_texts(),
            (std::vector<std::string>{"Status: starting\u2026", "Status: connected", "Status: offline"}));
  const auto diagnostics = diag::diagnostic_ring_snapshot();
  for (const auto* state : {" core state starting", " core state ready", " core state stopped"}) {
    EXPECT_TRUE(std::any_of(diagnostics.begin(), diagnostics.end(),
                            [&](const std::string& line) { return line.ends_with(state); }))
        << state;
  }
  // The launch is recorded: the stand-in ran once and is gone.
  const auto launches = harness.standin_records("launches.jsonl");
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_FALSE(test::process_running(launches[0]["pid"].get<pid_t>()));
}

// The core runs from the core root with the launch id, /dev/null as input, the
// output pipes and nothing else, and exactly the rebuilt environment.
// Sets host variables for one test and puts the old values back.
class HostVariables {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    ::setenv(name, value, 1);
  }
  void unset(const char* name) {
    remember(name);
    ::unsetenv(name);
  }
  ~HostVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  void remember(const char* name) {
    const char* value = std::getenv(name);
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(SupervisorStart, TheCoreGetsItsArgumentsDescriptorsAndEnvironment) {
  test::TempDir place;
  HostVariables host;
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"record", true}}}});
  const auto root = test::copy_runtime(place.path());
  std::filesystem::create_directory(root / "site-packages");  // an empty directory is not sealed
  harness.placement().core_root = root;
  host.set("TEMP", "/tmp/corvane-temp");
  host.set("TMPDIR", "");
  host.unset("TMP");
  host.set("CORVANE_REPO", "/src/corvane");
  host.set("http_proxy", "http://proxy.invalid:3128");
  host.set("HOME", "/home/corvane-test");

  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  const auto launches = harness.standin_records("launches.jsonl");
  ASSERT_EQ(launches.size(), 1u);
  const auto& launch = launches[0];

  const auto canonical_root = std::filesystem::canonical(root);
  ASSERT_EQ(launch["argv"].size(), 3u);
  EXPECT_EQ(launch["argv"][0], (canonical_root / "corvaned" / "corvaned").string());
  EXPECT_EQ(launch["argv"][1], "--launch-id");
  const auto launch_id = launch["argv"][2].get<std::string>();
  EXPECT_TRUE(std::regex_match(launch_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << launch_id;
  EXPECT_EQ(current_core_connection(harness.record())->launch_id, launch_id);
  EXPECT_EQ(launch["cwd"], canonical_root.string());

  const auto data = harness.placement().data_dir.string();
  const nlohmann::json expected_environment = {
      {"PATH", std::getenv("PATH")},
      {"HOME", "/home/corvane-test"},
      {"USERPROFILE", "/home/corvane-test"},
      {"TEMP", "/tmp/corvane-temp"},
      {"CORVANE_DATA_DIR", data},
      {"PYTHONDONTWRITEBYTECODE", "1"},
      {"PYTHONNOUSERSITE", "1"},
      {"CORVANE_EPHEMERAL_PORT", "1"},
      {"CORVANE_VAULT_MANAGED", "1"},
      {"PYTHONPATH", root.string() + ":" + (root / "site-packages").string()},
  };
  EXPECT_EQ(launch["environment"], expected_environment);

  // The listing of /proc/self/fd sees its own directory descriptor; nothing else may be open.
  auto fds = launch["fds"];
  const auto pid = launch["pid"].get<pid_t>();
  for (auto it = fds.begin(); it != fds.end();) {
    it = it.value() == "/proc/" + std::to_string(pid) + "/fd" ? fds.erase(it) : std::next(it);
  }
  ASSERT_EQ(fds.size(), 3u) << launch["fds"].dump();
  EXPECT_EQ(launch["fds"]["0"], "/dev/null");
  EXPECT_TRUE(launch["fds"]["1"].get<std::string>().starts_with("pipe:"));
  EXPECT_TRUE(launch["fds"]["2"].get<std::string>().starts_with("pipe:"));
  // Its own process group, below the guard rather than the host.
  EXPECT_EQ(launch["pgid"], launch["pid"]);
  EXPECT_NE(launch["ppid"].get<pid_t>(), ::getpid());
  ASSERT_TRUE(harness.stop().has_value());
}

// Handshakes the core gets wrong: each is refused with the one sentence, the
// core is gone, and a Stop during the wait before the next attempt ends in
// "stopped".
TEST(SupervisorStart, RefusedHandshakesThroughTheCore) {
  std::string junk;
  while (junk.size() < 9000) junk += "noise\n";
  const std::string token_and_port = "CORVANE_CONTROL_TOKEN={token}\nCORVANE_PORT={port}\n";
  struct Case {
    const char* name;
    nlohmann::json launch;
  };
  const std::vector<Case> cases = {
      {"9000 bytes of junk first", {{"stdout_script", junk + token_and_port + "CORVANE_READY\n"}}},
      {"a silent core", {{"stdout_script", ""}}},
      {"ready without a port", {{"stdout_script", "CORVANE_CONTROL_TOKEN={token}\nCORVANE_READY\n"}}},
      {"a socket line", {{"stdout_script", token_and_port + "CORVANE_SOCKET=/tmp/core.sock\nCORVANE_READY\n"}}},
      {"exits before its first line", {{"exit_at_start", 3}}},
  };
  for (const auto& c : cases) {
    auto launch = c.launch;
    launch["record"] = true;
    SupervisorHarness harness(test::refusing_timing(), {{"launches", {{"1", launch}}}});
    ASSERT_TRUE(harness.start()) << c.name;
    const nlohmann::json refused = {{"detail", "Core started but did not complete its handshake within 2s."}};
    ASSERT_TRUE(harness.wait_for_events([&](const auto& events) { return has_event(events, "core://crashed", refused); }))
        << c.name;
    EXPECT_EQ(harness.status().attempts, 1u) << c.name;
    EXPECT_EQ(harness.status().state, "starting") << c.name;
    ASSERT_TRUE(harness.stop().has_value()) << c.name;
    EXPECT_EQ(harness.status().state, "stopped") << c.name;
    EXPECT_EQ(test::names_and_payloads(harness.shell().events()).back(),
              (std::pair<std::string, nlohmann::json>{"core://status", {{"state", "stopped"}}}))
        << c.name;
    for (const auto& record : harness.standin_records("launches.jsonl")) {
      EXPECT_FALSE(test::process_running(record["pid"].get<pid_t>())) << c.name;
    }
  }
}

TEST(SupervisorStart, HandshakeLinesInAnyOrderWithSpaces) {
  SupervisorHarness harness(
      test::fast_timing(),
      {{"default",
        {{"record", true},
         {"stdout_script", "hello\nCORVANE_PORT=+{port}\nCORVANE_CONTROL_TOKEN={token}\n  CORVANE_READY \r\nlater\n"}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_EQ(harness.shutdown_requests().size(), 1u) << "the announced port was the one used";
}

// The real deadline, checked once: a silent core is refused after 10 s, not before.
TEST(SupervisorStart, RealHandshakeDeadlineIsTenSeconds) {
  SupervisorHarness harness(built_in_core_timing(), {{"default", {{"stdout_script", ""}}}});
  ASSERT_TRUE(harness.start());
  const nlohmann::json refused = {{"detail", "Core started but did not complete its handshake within 10s."}};
  ASSERT_TRUE(harness.wait_for_events([&](const auto& events) { return has_event(events, "core://crashed", refused); }));
  const auto events = harness.shell().events();
  const auto starting = std::find_if(events.begin(), events.end(), [](auto& e) { return e.name == "core://starting"; });
  const auto crashed = std::find_if(events.begin(), events.end(), [](auto& e) { return e.name == "core://crashed"; });
  ASSERT_NE(starting, events.end());
  EXPECT_GE(crashed->at - starting->at, 10s);
  ASSERT_TRUE(harness.stop().has_value());
  EXPECT_EQ(harness.status().state, "stopped");
}

}  // namespace
}  // namespace corvane::core
