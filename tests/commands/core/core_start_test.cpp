// Starting, hydrating, relaunching and restarting the stand-in core through the
// core commands, with a signed-in account in the test keyring.
#include <signal.h>

#include "core_host_harness.hpp"
#include "updates/update_state.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;

// Turns each event into "name payload" text so a whole sequence compares in one check.
std::vector<std::string> names_and_payloads(const std::vector<ShellCall>& events) {
  std::vector<std::string> shown;
  for (const auto& event : events) shown.push_back(event.name + " " + event.payload.dump());
  return shown;
}

TEST_F(CoreHostTest, StartHydratesTheCoreAndRehydratesItAfterACrash) {
  CoreHostApp host;
  sign_in(host.host());
  // Keys stored as "llm/NAME" reach the core under scope llm, as the configuration body checked
  // below shows.
  store("llm/LLM_API_KEY", "k");
  store("llm/LLM_PROVIDER", "openai");

  EXPECT_EQ(shown(host.call("core_ensure_started")), "answer null");
  ASSERT_TRUE(eventually([&] { return host.count("plugins://rearm") == 1; }));
  auto seen = names_and_payloads(host.events("core://"));
  EXPECT_EQ(seen, (std::vector<std::string>{R"(core://status {"state":"starting"})", "core://starting {}",
                                            R"(core://status {"state":"ready"})", "core://ready {}",
                                            "core://hydrated {}"}));
  EXPECT_EQ(host.events("plugins://").at(0).payload.dump(), R"({"failures":[]})");
  auto configs = standin_records("runtime-config.jsonl");
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0]["body"].dump(), R"({"set":[{"scope":"llm","values":{"LLM_API_KEY":"k","LLM_PROVIDER":"openai"}}]})");
  auto status = host.call("core_status");
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ((*status)["connected"], true);
  EXPECT_EQ((*status)["status"]["stderr_tail"], "");
  EXPECT_EQ((*status)["status"]["state"], "ready");
  // The status record reaches the page with its members in their order.
  EXPECT_EQ(status->dump(),
            R"({"connected":true,"status":{"state":"ready","attempts":0,"launch_error":null,"stderr_tail":""}})");

  // A second start finds the core hydrated and launches nothing.
  EXPECT_EQ(shown(host.call("core_ensure_started")), "answer null");
  EXPECT_EQ(standin_records("launches.jsonl").size(), 1u);

  const auto first = host.connection();
  ASSERT_TRUE(first);
  // Killing the core with SIGKILL makes the supervisor relaunch it and hydrate it again, which
  // sends a second configuration.
  ASSERT_EQ(::kill(static_cast<pid_t>(first->pid), SIGKILL), 0);
  ASSERT_TRUE(eventually([&] { return host.count("core://crashed") == 1; }));
  ASSERT_TRUE(eventually([&] { return host.count("core://hydrated") == 2; }));
  EXPECT_EQ(standin_records("runtime-config.jsonl").size(), 2u);
  EXPECT_EQ(host.count("core://hydration-failed"), 0u);
  const auto second = host.connection();
  ASSERT_TRUE(second);
  EXPECT_NE(second->pid, first->pid);
  // The pid changes but the launch id stays the same after a relaunch by the supervisor.
  // core_restart, further down, changes the launch id.
  EXPECT_EQ(second->launch_id, first->launch_id);
}

TEST_F(CoreHostTest, ConcurrentStartsLaunchOneCore) {
  CoreHostApp host;
  sign_in(host.host());
  // Both calls are sent before either is awaited, so the two starts overlap.
  auto one = host.send("core_ensure_started");
  auto two = host.send("core_ensure_started");
  ASSERT_EQ(one.wait_for(std::chrono::seconds(90)), std::future_status::ready);
  ASSERT_EQ(two.wait_for(std::chrono::seconds(90)), std::future_status::ready);
  EXPECT_EQ(shown(one.get()), "answer null");
  EXPECT_EQ(shown(two.get()), "answer null");
  EXPECT_EQ(standin_records("launches.jsonl").size(), 1u);
}

TEST_F(CoreHostTest, SignedOutNothingStarts) {
  CoreHostApp host;
  // core_restart meets the same sign-in gate as the start.
  EXPECT_EQ(shown(host.call("core_ensure_started")), R"(error "Sign in before using the research core.")");
  EXPECT_EQ(shown(host.call("core_restart")), R"(error "Sign in before using the research core.")");
  EXPECT_FALSE(host.state().core->supervisor_running.load());
  EXPECT_TRUE(standin_records("launches.jsonl").empty());
  auto status = host.call("core_status");
  ASSERT_TRUE(status);
  EXPECT_EQ((*status)["connected"], false);
}

TEST_F(CoreHostTest, GateRefusalsAreAnsweredWithTheirTexts) {
  struct Case {
    std::function<void(CoreHostApp&)> arrange;
    std::string expected;
  };
  // Each case sets one gate condition after signing in. The refusal text must match exactly, with
  // no launch made.
  const std::vector<Case> cases = {
      {[](CoreHostApp& host) { updates::update_record(host.app()).with([](updates::UpdateRecord& r) noexcept { r.retiring = true; }); },
       "The app is preparing an update. Try again after it restarts."},
      {[](CoreHostApp& host) { host.host().signed_out.store(true); }, "Sign in before using the research core."},
      {[](CoreHostApp& host) { auth::set_session_notice(host.host(), auth::VerifyStatus::Unverifiable, std::nullopt); },
       "The saved account session could not be verified. Retry when the account server and system keyring are "
       "available."},
      {[](CoreHostApp& host) { auth::set_session_notice(host.host(), auth::VerifyStatus::Rejected, std::nullopt); },
       "Your saved session expired or was revoked. Sign in again."},
  };
  for (const auto& c : cases) {
    CoreHostApp host;
    sign_in(host.host());
    c.arrange(host);
    EXPECT_EQ(shown(host.call("core_ensure_started")), "error " + json(c.expected).dump());
    EXPECT_TRUE(standin_records("launches.jsonl").empty());
  }
}

TEST_F(CoreHostTest, RestartStopsAndStartsANewHydratedCore) {
  CoreHostApp host;
  sign_in(host.host());
  ASSERT_EQ(shown(host.call("core_ensure_started")), "answer null");
  const auto first = host.connection();
  ASSERT_TRUE(first);
  EXPECT_EQ(shown(host.call("core_restart")), "answer null");
  const auto second = host.connection();
  ASSERT_TRUE(second);
  // A restart gets a new launch id, unlike the relaunch after a crash, and hydrates again, which
  // is why a second configuration is recorded.
  EXPECT_NE(second->launch_id, first->launch_id);
  EXPECT_TRUE(host.host().hydrated.load());
  EXPECT_EQ(standin_records("runtime-config.jsonl").size(), 2u);

  updates::update_record(host.app()).with([](updates::UpdateRecord& r) noexcept { r.retiring = true; });
  EXPECT_EQ(shown(host.call("core_restart")),
            R"(error "The app is preparing an update. Try again after it restarts.")");
  // A refused restart leaves the running core and its connection as they were.
  EXPECT_EQ(host.connection(), second);
}

// The core takes its configuration after the ready wait: a core that dies on it
// leaves the start failed and nothing hydrated; the next start hydrates the
// core the supervisor brought back.
TEST_F(CoreHostTest, ACoreThatDiesOnItsConfigurationIsNotHydrated) {
  // The scenario makes launch "1" exit when it receives its configuration.
  CoreHostApp host(json{{"default", {{"record", true}}}, {"launches", {{"1", {{"exit_on_config", true}}}}}});
  sign_in(host.host());
  const auto first = host.call("core_ensure_started");
  ASSERT_FALSE(first) << shown(first);
  EXPECT_FALSE(host.host().hydrated.load());
  EXPECT_EQ(host.count("core://hydrated"), 0u);
  EXPECT_TRUE(standin_records("runtime-config.jsonl").empty());
  ASSERT_TRUE(eventually([&] { return host.count("core://crashed") >= 1; }));
  // Retried until the supervisor's relaunch is up. That core then takes the single configuration
  // recorded.
  ASSERT_TRUE(eventually([&] { return shown(host.call("core_ensure_started")) == "answer null"; }));
  EXPECT_TRUE(host.host().hydrated.load());
  EXPECT_EQ(standin_records("runtime-config.jsonl").size(), 1u);
  EXPECT_EQ(standin_records("launches.jsonl").size(), 2u);
}

// An update that begins while the start waits for the core wins: no secret is
// read or sent, and the start answers the update's text.
TEST_F(CoreHostTest, AnUpdateBegunDuringTheReadyWaitStopsTheHydration) {
  // The 1.5-second handshake delay leaves time to mark the update after the launch is recorded but
  // before the core is ready.
  CoreHostApp host(json{{"default", {{"record", true}, {"handshake_delay_ms", 1500}}}});
  sign_in(host.host());
  auto started = host.send("core_ensure_started");
  ASSERT_TRUE(eventually([&] { return !standin_records("launches.jsonl").empty(); }));
  updates::update_record(host.app()).with([](updates::UpdateRecord& r) noexcept { r.retiring = true; });
  ASSERT_EQ(started.wait_for(std::chrono::seconds(90)), std::future_status::ready);
  EXPECT_EQ(shown(started.get()), R"(error "The app is preparing an update. Try again after it restarts.")");
  EXPECT_FALSE(host.host().hydrated.load());
  // No configuration went out, so the secrets never reached the core.
  EXPECT_TRUE(standin_records("runtime-config.jsonl").empty());
}

TEST_F(CoreHostTest, BootstrapBeforeSignInAnswersTheLinuxSnapshot) {
  // No one is signed in, so the snapshot has no account, a session of "none" and a stopped core.
  CoreHostApp host;
  auto answer = host.call("bootstrap");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["account"], nullptr);
  EXPECT_EQ((*answer)["auth"]["session"], "none");
  EXPECT_EQ((*answer)["local_speech"], true);
  EXPECT_EQ((*answer)["app"]["build"], 20);
  const auto& platform = (*answer)["platform"];
  EXPECT_EQ(platform["os"], "linux");
  EXPECT_EQ(platform["vault"], "system keyring");
  EXPECT_EQ(platform["reveal_support"], "linux-credential-prompt");
  EXPECT_EQ(platform["tray_available"], false);
  EXPECT_EQ(platform["linux_install"], nullptr);
  // data_root reports the data directory this test process uses.
  EXPECT_EQ(platform["data_root"], data_dir().string());
  EXPECT_EQ((*answer)["core"]["state"], "stopped");
}

}  // namespace
}  // namespace corvane::test
