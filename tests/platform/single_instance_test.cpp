// Single-instance election and hand-over over real local sockets, with real
// processes where the kernel's view of users and locks matters.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace corvane::instance {
namespace {

namespace fs = std::filesystem;
constexpr uid_t kNobody = 65534;

// Collects hand-overs from the server's callback thread. wait_for returns after at most 10 s with
// whatever has arrived, so callers check the size themselves.
class Received {
 public:
  void add(Handover handover) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(handover));
    changed_.notify_all();
  }
  std::vector<Handover> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return items_.size() >= count; });
    return items_;
  }
  std::size_t size() {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handover> items_;
};

// Runs f in a child process and answers its exit status.
template <class F>
int in_child(F f) {
  // The child leaves by _exit with f's result, skipping the forked copy's destructors and test
  // teardown; a child ended by a signal counts as -1.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(f());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, SimultaneousFirstLaunchesElectOnePrimary) {
  test::TempDir dir;
  const auto lock_file = dir.path() / "instance.lock";
  // Three pipes order the race. Closing ready's write end wakes all six children at once, each
  // child writes to tried after its attempt, and closing release's write end lets them exit.
  // Holding the lock until every child has tried keeps a late child from winning after the first
  // primary exits.
  int ready[2];
  int tried[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(tried), 0);
  ASSERT_EQ(::pipe(release), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 6; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      char go = 0;
      ::close(ready[1]);
      ::close(tried[0]);
      ::close(release[1]);
      if (::read(ready[0], &go, 1) < 0) ::_exit(3);  // all start together once the pipe closes
      auto lock = InstanceLock::try_acquire(lock_file);
      // Exit code 0 means this child holds the lock, 1 that another one does, and 2 that the
      // attempt itself failed.
      const int code = !lock ? 2 : lock->has_value() ? 0 : 1;
      // Every launch says it has tried; the lock is held until all have.
      if (::write(tried[1], "t", 1) != 1) ::_exit(3);
      (void)::read(release[0], &go, 1);
      ::_exit(code);
    }
    children.push_back(pid);
  }
  ::close(ready[0]);
  ::close(ready[1]);
  ::close(tried[1]);
  ::close(release[0]);
  // The parent has closed its write end of tried, so if every child dies early the read returns 0
  // instead of blocking.
  char byte = 0;
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (::read(tried[0], &byte, 1) != 1) break;  // a child that died shows in its status below
  }
  ::close(tried[0]);
  ::close(release[1]);
  // Any failed attempt fails the test, and among the rest exactly one primary must be counted.
  int primaries = 0;
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 2);
    primaries += WEXITSTATUS(status) == 0;
  }
  EXPECT_EQ(primaries, 1);
}

TEST(InstanceLock, IsReleasedWithItsHolder) {
  test::TempDir dir;
  const auto lock_file = dir.path() / "instance.lock";
  {
    auto first = InstanceLock::try_acquire(lock_file);
    ASSERT_TRUE(first && first->has_value());
    // The competing attempt runs in a child process and must fail while first is held; once first
    // leaves scope, the same path can be locked again.
    EXPECT_EQ(in_child([&] { return InstanceLock::try_acquire(lock_file)->has_value() ? 0 : 1; }), 1);
  }
  auto again = InstanceLock::try_acquire(lock_file);
  ASSERT_TRUE(again && again->has_value());
}

TEST(HandOver, DeliversArgumentsAndWorkingDirectoryOnce) {
  test::TempDir dir;
  const auto socket = dir.path() / "instance.sock";
  Received received;
  // The second launch starts before the primary listens and retries meanwhile.
  std::expected<void, std::string> result;
  // hand_over starts before bind, so it can succeed only by retrying until the server listens.
  std::thread second([&] { result = hand_over(socket, {{"corvane", "x", "corvane://oauth/callback?state=a"}, "/home/u"}); });
  auto server = InstanceServer::bind(socket);
  ASSERT_TRUE(server.has_value()) << server.error();
  (*server)->start([&](Handover h) { received.add(std::move(h)); });
  second.join();
  ASSERT_TRUE(result.has_value()) << result.error();
  // Exactly one hand-over must arrive, with its arguments, including the URL and its query, and
  // its directory unchanged.
  const auto items = received.wait_for(1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].args, (std::vector<std::string>{"corvane", "x", "corvane://oauth/callback?state=a"}));
  EXPECT_EQ(items[0].cwd, "/home/u");
}

TEST(HandOver, FailsWithoutAPrimary) {
  test::TempDir dir;
  // The 300 ms limit bounds how long it retries against a socket path that nobody bound.
  const auto result = hand_over(dir.path() / "instance.sock", {{"corvane"}, "/"}, std::chrono::milliseconds(300));
  EXPECT_FALSE(result.has_value());
}

TEST(HandOver, DecodesOnlyShallowMessages) {
  // message(3), for example, holds extra:[[]], an object plus two arrays, which makes three
  // levels. 128 levels is accepted, and 100000 is refused with the limit named in the error.
  const auto message = [](std::size_t depth) {
    // The whole message is `depth` levels deep: its object, then the nested arrays in "extra".
    return R"({"args":["corvane"],"cwd":"/","extra":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
  };
  EXPECT_TRUE(decode_handover(message(127)));
  EXPECT_TRUE(decode_handover(message(128)));
  const auto deep = decode_handover(message(100'000));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), "malformed hand-over: the JSON text nests deeper than 128 levels");
}

TEST(HandOver, RefusesOversizedArguments) {
  test::TempDir dir;
  const auto socket = dir.path() / "instance.sock";
  auto server = InstanceServer::bind(socket);
  ASSERT_TRUE(server.has_value());
  Received received;
  (*server)->start([&](Handover h) { received.add(std::move(h)); });
  // A single argument of kMaxHandoverBytes bytes must be refused by the sender, and the callback
  // must see nothing.
  const auto result = hand_over(socket, {{std::string(kMaxHandoverBytes, 'a')}, "/"});
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(received.size(), 0u);
}

// Peer tests run only as root, since they switch a forked child to kNobody with setuid.
class OtherUser : public testing::Test {
 protected:
  void SetUp() override {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
    // A directory anyone may use, so that only the peer check stands in the way.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  }
  test::TempDir dir_;
};

TEST_F(OtherUser, IsRefusedByThePrimary) {
  const auto socket = dir_.path() / "instance.sock";
  auto server = InstanceServer::bind(socket);
  ASSERT_TRUE(server.has_value());
  // The socket is opened to every user, so file permissions admit the other user and only the
  // primary's peer check can refuse it.
  ASSERT_EQ(::chmod(socket.c_str(), 0777), 0);
  Received received;
  (*server)->start([&](Handover h) { received.add(std::move(h)); });
  // In the child, 3 means setuid failed, 0 that the hand-over was accepted, and 1 that it was not.
  const int status = in_child([&] {
    if (::setuid(kNobody) != 0) return 3;
    return hand_over(socket, {{"corvane", "secret-arg"}, "/"}, std::chrono::milliseconds(500)).has_value() ? 0 : 1;
  });
  EXPECT_EQ(status, 1) << "the hand-over is not acknowledged";
  // A same-user hand-over afterwards proves the listener is still serving, and
  // that the refused one never reached the callback.
  ASSERT_TRUE(hand_over(socket, {{"corvane"}, "/"}).has_value());
  const auto items = received.wait_for(1);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].args, std::vector<std::string>{"corvane"});
}

TEST_F(OtherUser, SquattedSocketNeverReceivesTheArguments) {
  const auto socket = dir_.path() / "instance.sock";
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  int bound[2];
  ASSERT_EQ(::pipe(bound), 0);
  // A kNobody process binds the socket first and signals the parent over bound; its callback would
  // write a byte to report if any arguments reached it.
  const pid_t squatter = ::fork();
  if (squatter == 0) {
    if (::setuid(kNobody) != 0) ::_exit(3);
    auto server = InstanceServer::bind(socket);
    if (!server) ::_exit(4);
    (*server)->start([&](Handover) {
      const char got = 1;
      [[maybe_unused]] auto ignored = ::write(report[1], &got, 1);
    });
    const char ok = 1;
    [[maybe_unused]] auto ignored = ::write(bound[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  char ok = 0;
  ASSERT_EQ(::read(bound[0], &ok, 1), 1);
  // The sender must refuse a primary run by another user, so this hand-over, whose argument
  // carries a token, fails.
  const auto result = hand_over(socket, {{"corvane", "corvane://oauth/callback?state=s&id_token=t"}, "/"});
  EXPECT_FALSE(result.has_value());
  ::kill(squatter, SIGKILL);
  ::waitpid(squatter, nullptr, 0);
  ::close(report[1]);
  // With the squatter killed and the parent's write end closed, no writer remains, so the read
  // returns 0 unless the callback wrote a byte.
  char got = 0;
  EXPECT_EQ(::read(report[0], &got, 1), 0) << "the squatter received something";
}

TEST(PrivateDir, IsCreatedPrivateAndCheckedWithoutFollowingLinks) {
  test::TempDir dir;
  const auto created = ensure_private_dir(dir.path() / "corvane");
  ASSERT_TRUE(created.has_value()) << created.error();
  // lstat inspects the path itself without following links; the created directory must have mode
  // exactly 0700.
  struct stat info {};
  ASSERT_EQ(::lstat(created->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_TRUE(ensure_private_dir(*created).has_value()) << "an existing private directory is accepted";

  // A directory that others can read, a symbolic link to a private directory and a regular file
  // are each refused.
  const auto open_dir = dir.path() / "open";
  fs::create_directory(open_dir);
  ::chmod(open_dir.c_str(), 0755);
  EXPECT_FALSE(ensure_private_dir(open_dir).has_value());

  const auto link = dir.path() / "link";
  fs::create_directory_symlink(*created, link);
  EXPECT_FALSE(ensure_private_dir(link).has_value());

  const auto file = dir.path() / "file";
  std::ofstream(file).put('x');
  EXPECT_FALSE(ensure_private_dir(file).has_value());
}

TEST(PrivateDir, FollowsTheRuntimeDirectory) {
  test::TempDir dir;
  ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
  // With XDG_RUNTIME_DIR set, the instance directory is its corvane subdirectory.
  const auto prepared = prepare_instance_dir();
  ASSERT_TRUE(prepared.has_value()) << prepared.error();
  EXPECT_EQ(*prepared, dir.path() / "corvane");
}

}  // namespace
}  // namespace corvane::instance
