#include "core/process_identity.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>

#include "core/loopback/loopback_peer.hpp"
#include "platform/unique_fd.hpp"
#include "support/standin_core.hpp"

namespace corvane::core {
namespace {

TEST(ProcessIdentity, ReadsStartTimeAndTellsLivingFromGone) {
  test::StandinCore core;
  const auto pid = core.connection().pid;
  const auto identity = core_process_identity(pid);
  ASSERT_TRUE(identity) << identity.error();
  EXPECT_EQ(identity->pid, pid);
  EXPECT_EQ(identity->creation_time, core.connection().creation_time);
  EXPECT_TRUE(core_process_alive(identity->creation_time, pid));
  // A creation time off by one must read as a different process, even with the same pid.
  EXPECT_FALSE(core_process_alive(identity->creation_time + 1, pid));

  // A zombie keeps its identity but is not alive.
  core.kill_and_leave_zombie();
  const auto zombie = core_process_identity(pid);
  ASSERT_TRUE(zombie);
  EXPECT_EQ(zombie->creation_time, identity->creation_time);
  EXPECT_FALSE(core_process_alive(identity->creation_time, pid));

  core.wait_for_exit();
  // Once the zombie is reaped, the pid no longer resolves to any identity.
  EXPECT_EQ(core_process_identity(pid).error(), "The expected core process is unavailable on this platform.");
  EXPECT_FALSE(core_process_alive(identity->creation_time, pid));
}

TEST(ProcessIdentity, RefusesPidsBelowTwo) {
  for (const std::uint32_t pid : {0u, 1u}) {
    EXPECT_EQ(core_process_identity(pid).error(), "Invalid core process identity.");
    // Pids 0 and 1 are refused both by identity lookup and by the liveness check.
    EXPECT_FALSE(core_process_alive(0, pid));
  }
  std::uint64_t time = 0;
  // A return of 1 means the creation time was read; this process's own time must be nonzero.
  EXPECT_EQ(process_creation_time(static_cast<std::uint32_t>(::getpid()), &time), 1);
  EXPECT_GT(time, 0u);
}

// local_port receives the ephemeral port the kernel gave the client end, read back through
// getsockname.
UniqueFd connect_to(std::uint16_t port, std::uint16_t& local_port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  local_port = ntohs(address.sin_port);
  return fd;
}

// The zeroed address leaves the port at 0, so the kernel picks a free one, and getsockname returns
// it in port.
UniqueFd listen_on_loopback(std::uint16_t& port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd.get(), 16), 0);
  socklen_t length = sizeof address;
  ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

TEST(LoopbackPeer, ProvesTheCoreEndOfAConnection) {
  // The stand-in accepts late, so the first check sees a connection not yet accepted.
  test::StandinCore core(test::with_scenario(nlohmann::json{{"default", {{"accept_delay_ms", 300}}}}));
  const auto& c = core.connection();
  std::uint16_t local_port = 0;
  const auto pending = connect_to(c.port, local_port);
  EXPECT_EQ(verify_loopback_peer(c.pid, c.creation_time, c.port, local_port), 1);
  EXPECT_EQ(verify_loopback_peer(c.pid, c.creation_time + 1, c.port, local_port), 0);
  // Any mismatch of pid, creation time or local port must fail the proof: here the pid is this
  // test process.
  EXPECT_EQ(verify_loopback_peer(static_cast<std::uint32_t>(::getpid()), c.creation_time, c.port, local_port), 0);
  EXPECT_EQ(verify_loopback_peer(c.pid, c.creation_time, c.port, static_cast<std::uint16_t>(local_port + 1)), 0);

  // A listener of this process on another port is not the core's.
  std::uint16_t foreign_port = 0;
  const auto foreign = listen_on_loopback(foreign_port);
  std::uint16_t foreign_local = 0;
  const auto to_foreign = connect_to(foreign_port, foreign_local);
  // The check fails both before and after the connection is accepted, because the listener belongs
  // to this process, not the core.
  EXPECT_EQ(verify_loopback_peer(c.pid, c.creation_time, foreign_port, foreign_local), 0);
  const UniqueFd accepted(::accept4(foreign.get(), nullptr, nullptr, SOCK_CLOEXEC));
  EXPECT_EQ(verify_loopback_peer(c.pid, c.creation_time, foreign_port, foreign_local), 0);
  const auto self = core_process_identity(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(self);
  // The same connection is proved once the identity given is this process's own.
  EXPECT_EQ(verify_loopback_peer(self->pid, self->creation_time, foreign_port, foreign_local), 1);
}

// The proof looks first where the last one found its socket; what it finds
// there counts only when it is the very socket asked for.
TEST(LoopbackPeer, ProvesEachConnectionWhereverItsSocketSits) {
  const auto self = core_process_identity(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(self);
  std::uint16_t port = 0;
  const auto listener = listen_on_loopback(port);
  const auto proved = [&](std::uint16_t local) {
    return verify_loopback_peer(self->pid, self->creation_time, port, local);
  };
  std::uint16_t local_1 = 0;
  const auto connection_1 = connect_to(port, local_1);
  auto accepted_1 = std::make_optional<UniqueFd>(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  EXPECT_EQ(proved(local_1), 1);
  // The remembered descriptor holds another connection's socket.
  std::uint16_t local_2 = 0;
  const auto connection_2 = connect_to(port, local_2);
  const UniqueFd accepted_2(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  // Connection 2 must be proved even though the last lookup found connection 1's socket.
  EXPECT_EQ(proved(local_2), 1);
  // The remembered descriptors hold a file and a socket not asked for.
  const int freed = accepted_1->get();
  accepted_1.reset();
  const UniqueFd file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // POSIX gives the lowest free descriptor, so the file takes the number connection 1's socket
  // just released.
  ASSERT_EQ(file.get(), freed);
  std::uint16_t local_3 = 0;
  const auto connection_3 = connect_to(port, local_3);
  const UniqueFd accepted_3(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  EXPECT_EQ(proved(local_3), 1);
  // Closing the accepted socket ends the proof for local_1 while the client end stays open.
  EXPECT_EQ(proved(local_1), 0);  // its socket is closed on this side
  EXPECT_EQ(proved(static_cast<std::uint16_t>(local_3 + 1)), 0);
}

}  // namespace
}  // namespace corvane::core
