// Failures that stop the supervisor for good: fatal launch errors, and cleanups
// that cannot be proved, which lock restarts for the rest of the process.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

#include "core/core_supervisor.hpp"
#include "core/stop_core.hpp"
#include "text/utf8.hpp"
#include "guard_support.hpp"
#include "support/test_paths.hpp"
#include "supervisor_harness.hpp"

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using test::SupervisorHarness;
using Events = std::vector<std::pair<std::string, nlohmann::json>>;
// Payload of events that carry no fields.
const nlohmann::json kEmpty = nlohmann::json::object();
constexpr std::string_view kLocked = "Core cleanup could not be proved; restart is locked.";

// Tries every way out of the lock: the record flag, a second stop, a reset, and a fresh start.
void expect_restarts_locked(SupervisorHarness& harness) {
  EXPECT_TRUE(harness.record().restarts_locked.load());
  const auto stopped = harness.stop();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), kLocked);
  // A reset changes nothing now: neither the channel nor the wanted flag.
  harness.state().core_enabled.store(true);
  // The reset neither clears core_enabled nor creates a receiver channel.
  reset_core_supervisor(harness.state());
  EXPECT_TRUE(harness.state().core_enabled.load());
  EXPECT_FALSE(harness.state().supervisor_channels.with(
      [](SupervisorChannels& channels) noexcept { return channels.receiver.has_value(); }));
  harness.state().core_enabled.store(false);
  // Start is refused even after the wanted flag is put back to false.
  EXPECT_FALSE(harness.start());
}

TEST(SupervisorCleanup, ATreeThatNeverEmptiesLocksRestarts) {
  SupervisorHarness harness;
  harness.placement().guard_program = test::never_empty_guard_program();
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  const auto stopped = harness.stop();
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), kLocked);
  const std::string detail = "Core descendants did not exit within five seconds; restart refused.";
  const auto status = harness.status();
  EXPECT_EQ(status.state, "restart-exhausted");
  EXPECT_EQ(status.launch_error, detail);
  const auto events = test::names_and_payloads(harness.shell().events());
  // Earlier start-up events are not compared; the last three must be crashed, status and
  // restart-exhausted in that order, sharing one detail.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(std::vector(events.end() - 3, events.end()),
            (Events{{"core://crashed", {{"detail", detail}}},
                    {"core://status", {{"state", "restart-exhausted"}}},
                    {"core://restart-exhausted", {{"detail", detail}}}}));
  EXPECT_EQ(harness.shell().tray_texts().back(), "Status: offline (relaunch failed)");
  expect_restarts_locked(harness);
}

// Receives the descriptor that the core hands over and keeps it, outside the tree.
class DescriptorCatcher {
 public:
  // Binds a Unix stream socket at path and, on a thread, accepts one connection and receives one
  // descriptor passed in a control message alongside a single byte.
  explicit DescriptorCatcher(const std::filesystem::path& path) : path_(path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most sizeof sun_path − 1 bytes; the zero-initialised address keeps the path
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener_, 1), 0);
    thread_ = std::thread([this] {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      char byte;
      iovec data{&byte, 1};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
      msghdr message{};
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      // Only a receive of exactly one byte takes the descriptor from the first control message;
      // MSG_CMSG_CLOEXEC keeps it out of processes started later.
      if (::recvmsg(connection, &message, MSG_CMSG_CLOEXEC) == 1) {
        std::memcpy(&caught_, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof caught_);
      }
      ::close(connection);
    });
  }
  ~DescriptorCatcher() {
    thread_.join();
    // Holding the descriptor until destruction keeps the core's stderr open outside its process
    // tree past cleanup.
    if (caught_ >= 0) ::close(caught_);
    ::close(listener_);
  }

 private:
  std::filesystem::path path_;
  int listener_ = -1;
  // −1 until a descriptor arrives, so the destructor closes only one that was received.
  int caught_ = -1;
  std::thread thread_;
};

TEST(SupervisorCleanup, AStderrHeldOutsideTheTreeLocksRestarts) {
  test::TempDir sockets;
  const auto path = sockets.path() / "catch.sock";
  DescriptorCatcher catcher(path);
  // The scenario sends the core's stderr to the catcher, and its stdout never gives a handshake,
  // so the 2-second handshake of refusing_timing gives up quickly.
  SupervisorHarness harness(test::refusing_timing(),
                            {{"default", {{"send_stderr_to", path.string()}, {"stdout_script", "not a handshake\n"}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_supervisor_end());
  const auto status = harness.status();
  EXPECT_EQ(status.state, "restart-exhausted");
  EXPECT_EQ(status.launch_error, "Core stderr did not close after tree cleanup; restart refused.");
  EXPECT_EQ(status.attempts, 0u) << "fatal, so never retried";
  expect_restarts_locked(harness);
}

TEST(SupervisorCleanup, FatalLaunchErrorsEndInFailed) {
  test::TempDir place;
  const auto tampered = test::copy_runtime(place.path());
  // A file absent from the seal turns the copy into one that fails its inventory check.
  std::ofstream(tampered / "corvaned" / "extra.txt") << "not sealed";
  struct Case {
    const char* name;
    std::filesystem::path core_root;
    std::filesystem::path guard;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"a missing guard", test::bin_dir() / "runtime", "/nonexistent/corvane-core-guard",
       "Could not create this app's lifetime guard (process guard): No such file or directory. Refusing to start "
       "without orphan protection."},
      {"a runtime that fails its seal", tampered, test::guard_program(), "Bundled runtime resource inventory changed."},
  };
  for (const auto& c : cases) {
    SupervisorHarness harness(test::fast_timing(), {{"default", {{"record", true}}}});
    harness.placement().core_root = c.core_root;
    harness.placement().guard_program = c.guard;
    ASSERT_TRUE(harness.start()) << c.name;
    ASSERT_TRUE(harness.wait_for_supervisor_end()) << c.name;
    EXPECT_EQ(harness.status().state, "failed") << c.name;
    EXPECT_EQ(harness.status().launch_error, c.detail) << c.name;
    EXPECT_EQ(test::names_and_payloads(harness.shell().events()),
              (Events{{"core://status", {{"state", "starting"}}},
                      {"core://starting", kEmpty},
                      {"core://crashed", {{"detail", c.detail}}},
                      {"core://status", {{"state", "failed"}}}}))
        << c.name;
    // No launch was recorded, so both errors stop the supervisor before the core is started.
    EXPECT_TRUE(harness.standin_records("launches.jsonl").empty()) << c.name;
    // Fatal launch errors end in "failed" without locking restarts, unlike a cleanup that could
    // not be proved.
    EXPECT_FALSE(harness.record().restarts_locked.load()) << c.name;
    EXPECT_TRUE(test::captured_log_lines().back().ends_with("core launch failed fatally: " + c.detail)) << c.name;
  }
}

// A flood of standard error leaves exactly its last 32768 bytes, ill-formed
// UTF-8 shown as U+FFFD.
TEST(SupervisorCleanup, StderrFloodKeepsItsLastBytes) {
  std::string flood;
  // Every line carries \xff\xfe, which is ill-formed UTF-8, and lines are added until the text
  // reaches 100 KiB, far past the 32768-byte tail.
  for (int i = 0; flood.size() < 100 * 1024; ++i) flood += "line " + std::to_string(i) + " \xff\xfe ok\n";
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  // Base64 by hand so raw bytes travel inside the JSON scenario: three bytes form 24 bits, cut
  // into four 6-bit indices; a missing second or third byte becomes '='.
  for (std::size_t i = 0; i < flood.size(); i += 3) {
    const std::uint32_t n = (static_cast<unsigned char>(flood[i]) << 16) |
                            (i + 1 < flood.size() ? static_cast<unsigned char>(flood[i + 1]) << 8 : 0) |
                            (i + 2 < flood.size() ? static_cast<unsigned char>(flood[i + 2]) : 0);
    encoded += alphabet[(n >> 18) & 63];
    encoded += alphabet[(n >> 12) & 63];
    encoded += i + 1 < flood.size() ? alphabet[(n >> 6) & 63] : '=';
    encoded += i + 2 < flood.size() ? alphabet[n & 63] : '=';
  }
  SupervisorHarness harness(test::fast_timing(), {{"default", {{"stderr_base64", encoded}}}});
  ASSERT_TRUE(harness.start());
  ASSERT_TRUE(harness.wait_for_state("ready"));
  ASSERT_TRUE(harness.stop().has_value());
  const auto tail = harness.status().stderr_tail;
  // The tail is the last 32768 raw bytes decoded lossily, so a cut inside a sequence also becomes
  // U+FFFD.
  EXPECT_EQ(tail, text::utf8_lossy(std::string_view(flood).substr(flood.size() - 32768)));
  EXPECT_NE(tail.find("\xef\xbf\xbd"), std::string::npos);
}

}  // namespace
}  // namespace corvane::core
