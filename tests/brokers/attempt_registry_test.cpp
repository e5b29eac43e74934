// Broker login attempts: registration, cancellation by id and all at once,
// release on every path, the commit rule under saves that pause or throw, the
// watchdog, and the cancel command as the window calls it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include <future>
#include <thread>

#include "shell_logic/host_core_control.hpp"
#include "brokers/attempt_registry.hpp"
#include "brokers/attempt_watchdog.hpp"
#include "brokers/broker_records.hpp"
#include "secrets/memory_vault.hpp"
#include "support/command_harness.hpp"

namespace corvane::brokers {
namespace {

using namespace std::chrono_literals;

// Copies kAttemptRefused into a std::string so EXPECT_EQ can compare it by value with the error
// text inside register_attempt's expected.
const std::string kRefused(kAttemptRefused);

// Unwraps running_ids() with value(), so a failed lookup throws and fails the test instead of
// passing as an empty list; the rows expect ids in registration order, e.g. {40, 41}.
std::vector<std::uint64_t> running(BrokerAttemptRegistry& registry) { return registry.running_ids().value(); }

// Each row gets its own registry plus a vector that keeps accepted attempts alive until the row
// ends, because a BrokerAttempt that goes out of scope releases its entry.
TEST(BrokerAttempts, RegistrationAndCancellationTable) {
  struct Step {
    const char* what;
    std::function<void(BrokerAttemptRegistry&, std::vector<BrokerAttempt>&)> act;
  };
  // Each row acts on a fresh registry and checks what it must.
  const std::vector<Step> rows = {
      {"a cancel of 7 before 7 registers refuses 7 and accepts 8",
       [](auto& registry, auto& held) {
         // A cancel that comes before its id registers still succeeds and raises the watermark to
         // 7, so 7 is refused while 8, above it, is accepted.
         ASSERT_TRUE(registry.cancel(7));
         EXPECT_EQ(registry.register_attempt(7).error(), kRefused);
         auto eight = registry.register_attempt(8);
         ASSERT_TRUE(eight);
         held.push_back(std::move(*eight));
       }},
      {"a duplicate of a running id is refused, accepted again after release",
       [](auto& registry, auto&) {
         {
           // The inner block bounds first's life: while it runs a second 20 is refused, and once
           // it is destroyed 20 is accepted again, so release alone never raises the watermark.
           auto first = registry.register_attempt(20);
           ASSERT_TRUE(first);
           EXPECT_EQ(registry.register_attempt(20).error(), kRefused);
         }
         EXPECT_TRUE(registry.register_attempt(20));
       }},
      {"an id cancelled while running is never accepted again",
       [](auto& registry, auto&) {
         {
           auto first = registry.register_attempt(30);
           ASSERT_TRUE(first);
           ASSERT_TRUE(registry.cancel(30));
           // The cancel reaches the running attempt through its own flag, not only through the
           // registry's table.
           EXPECT_TRUE(first->cancelled());
         }
         EXPECT_EQ(registry.register_attempt(30).error(), kRefused);
         // Cancelling 30 refuses every id up to 30, so 29, which never registered, is refused too.
         EXPECT_EQ(registry.register_attempt(29).error(), kRefused) << "below the watermark";
       }},
      {"id 0 is refused and a cancel of 0 changes nothing",
       [](auto& registry, auto&) {
         // Id 0 is refused outright, and cancel(0) reports success but leaves the watermark at 0,
         // so 1 is still accepted.
         EXPECT_EQ(registry.register_attempt(0).error(), kRefused);
         ASSERT_TRUE(registry.cancel(0));
         EXPECT_EQ(registry.cancelled_watermark().value(), 0u);
         EXPECT_TRUE(registry.register_attempt(1));
       }},
      {"cancelling all with nothing running changes nothing",
       [](auto& registry, auto&) {
         // With nothing running, cancel_all has no flag to set and leaves the watermark at 0, so 5
         // still registers.
         registry.cancel_all();
         EXPECT_EQ(registry.cancelled_watermark().value(), 0u);
         EXPECT_TRUE(registry.register_attempt(5));
       }},
      {"cancelling all sets every running flag and keeps the entries",
       [](auto& registry, auto& held) {
         // value() throws if either registration is refused, which ends the row with a failure.
         for (std::uint64_t id : {40, 41}) held.push_back(std::move(registry.register_attempt(id).value()));
         // Unlike cancel(id), cancel_all only sets flags: the watermark stays 0 and both entries
         // stay listed until their attempts are destroyed with held.
         registry.cancel_all();
         for (const auto& attempt : held) EXPECT_TRUE(attempt.cancelled());
         EXPECT_EQ(running(registry), (std::vector<std::uint64_t>{40, 41}));
         // check_attempt_cancelled turns a set flag into the kAttemptCancelled error.
         EXPECT_EQ(check_attempt_cancelled(held[0]).error(), kAttemptCancelled);
         EXPECT_EQ(registry.cancelled_watermark().value(), 0u);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    BrokerAttemptRegistry registry;
    // held is declared after registry, so it is destroyed first and each attempt releases its
    // entry while the registry still exists.
    std::vector<BrokerAttempt> held;
    row.act(registry, held);
  }
}

// Sign-out and account deletion reach the process's registry through the
// CoreControl port that the set-up registers.
TEST(BrokerAttempts, TheAccountSideCancelsEveryRunningLogin) {
  // register_broker_attempt uses the process-wide registry, which is the one the core-control port
  // reaches; std::move takes each attempt out of its expected so it stays registered.
  auto first = std::move(register_broker_attempt(101).value());
  auto second = std::move(register_broker_attempt(102).value());
  make_host_core_control()->cancel_broker_logins();
  EXPECT_TRUE(first.cancelled());
  EXPECT_TRUE(second.cancelled());
  // Id 103 lies above 101 and 102, and a cancel of everything leaves the watermark where it was,
  // so it is still accepted; the temporary attempt releases at once.
  EXPECT_TRUE(register_broker_attempt(103)) << "the watermark stays";
}

// A flow that ends by success, error, exception or a dropped task leaves no
// entry behind and its flag set.
TEST(BrokerAttempts, ReleaseOnEveryPath) {
  BrokerAttemptRegistry registry;
  std::vector<CancelFlag> flags;
  // ending selects the exit: 0 returns 1, 1 returns an error, 2 throws; in every case the attempt
  // is destroyed on the way out.
  auto flow = [&](std::uint64_t id, int ending) -> std::expected<int, std::string> {
    auto attempt = registry.register_attempt(id);
    if (!attempt) return std::unexpected(attempt.error());
    // The flag is copied into flags, so it outlives the attempt and can be read after its release.
    flags.push_back(attempt->cancel_flag());
    if (ending == 1) return std::unexpected(std::string("failed"));
    if (ending == 2) throw std::runtime_error("thrown");
    return 1;
  };
  EXPECT_TRUE(flow(1, 0));
  EXPECT_FALSE(flow(2, 1));
  EXPECT_THROW((void)flow(3, 2), std::runtime_error);

  std::promise<void> started;
  // The coroutine holds its attempt across a one-hour wait, so it can only end when its frame is
  // destroyed along with the io_context.
  auto dropped = [&](std::uint64_t id) -> boost::asio::awaitable<void> {
    auto attempt = registry.register_attempt(id);
    flags.push_back(attempt->cancel_flag());
    boost::asio::steady_timer forever(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
    started.set_value();
    co_await forever.async_wait(boost::asio::use_awaitable);
  };
  {
    boost::asio::io_context io;
    boost::asio::co_spawn(io, dropped(4), boost::asio::detached);
    // 50 ms lets the coroutine reach its wait; started must already be ready by then.
    io.run_for(50ms);
    ASSERT_EQ(started.get_future().wait_for(0s), std::future_status::ready);
    EXPECT_EQ(running(registry), std::vector<std::uint64_t>{4});
  }  // the task is dropped with its io_context
  // Destroying the io_context destroyed the suspended frame, and with it the attempt, so id 4 is
  // gone.
  EXPECT_TRUE(running(registry).empty());
  // Three plain flows plus the dropped task give four flags, and every one of them must be set
  // after its release.
  ASSERT_EQ(flags.size(), 4u);
  for (const auto& flag : flags) EXPECT_TRUE(flag->load());
}

// A release while a save holds the lock does not wait for it; the entry is
// gone as soon as anyone next holds the lock.
TEST(BrokerAttempts, ReleaseDuringASaveDoesNotWait) {
  BrokerAttemptRegistry registry;
  auto saver = std::move(registry.register_attempt(1).value());
  // The optional lets reset() release attempt 2 at a chosen moment: while the save holds the lock.
  std::optional<BrokerAttempt> other(std::move(registry.register_attempt(2).value()));
  std::promise<void> inside;
  std::promise<void> go_on;
  std::thread save([&] {
    (void)registry.commit(saver, [&]() -> std::expected<void, std::string> {
      inside.set_value();
      go_on.get_future().wait();
      return {};
    });
  });
  inside.get_future().wait();
  const auto before = std::chrono::steady_clock::now();
  other.reset();
  // A 5 s bound rather than zero only tells a brief release apart from one that blocked until
  // go_on.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the release waited for the save";
  go_on.set_value();
  save.join();
  // Once the save ends and the lock is free, only 1 remains: the release of 2 was applied by
  // whoever next held the lock.
  EXPECT_EQ(running(registry), std::vector<std::uint64_t>{1});
  EXPECT_TRUE(registry.register_attempt(2)) << "released, not cancelled";
}

TEST(CommitRule, NoSaveLandsAfterItsCancelAnswered) {
  test::MemoryVault vault;
  BrokerAttemptRegistry registry;
  // Eight pairs of threads each take ids t+1, t+9, and so on; for even ids one thread of the pair
  // saves and the other cancels, for odd ids the roles swap, so every id has a save racing a
  // cancel on another thread.
  constexpr int kAttempts = 64;
  const secrets::CredentialAddress base{"Corvane Broker Connections", ""};
  std::vector<std::optional<BrokerAttempt>> attempts;
  for (int i = 1; i <= kAttempts; ++i) attempts.emplace_back(std::move(registry.register_attempt(i).value()));
  // Gives each id its own name: 31 zeros, a letter chosen by i % 6, then i, e.g. i = 7 gives 31
  // zeros, 'b', "7".
  auto entry = [&](int i) { return secrets::CredentialAddress{base.service, std::string(31, '0') + char('a' + i % 6) + std::to_string(i)}; };
  // Written right after each cancel returns: 1 if the save was already stored at that moment.
  std::vector<std::atomic<int>> present_at_cancel(kAttempts + 1);

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 1 + t; i <= kAttempts; i += 8) {
        if (i % 2 == 0) {
          (void)save_broker_record(registry, *attempts[i - 1], entry(i), {{"broker_id", "upstox"}});
        } else {
          ASSERT_TRUE(registry.cancel(i));
          // Records whether the save had already landed at the moment the cancel answered.
          present_at_cancel[i] = vault.memory().value_of(entry(i)).has_value() ? 1 : 0;
        }
      }
    });
    threads.emplace_back([&, t] {
      for (int i = 1 + t; i <= kAttempts; i += 8) {
        if (i % 2 == 0) {
          ASSERT_TRUE(registry.cancel(i));
          present_at_cancel[i] = vault.memory().value_of(entry(i)).has_value() ? 1 : 0;
        } else {
          (void)save_broker_record(registry, *attempts[i - 1], entry(i), {{"broker_id", "upstox"}});
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Any entry stored at the end must have been there when its cancel answered; a save that lost
  // the race leaves no entry and is not checked.
  for (int i = 1; i <= kAttempts; ++i) {
    if (vault.memory().value_of(entry(i))) {
      EXPECT_EQ(present_at_cancel[i], 1) << "a save of " << i << " landed after its cancel";
    }
  }
}

// With a save paused inside the store, the cancel command answers only after
// the save, and the dispatch itself returns at once.
TEST(CommitRule, CancelCommandWaitsForASaveInProgressWithoutBlockingTheWindow) {
  int signal_pipe[2];
  int resume_pipe[2];
  ASSERT_EQ(::pipe2(signal_pipe, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(resume_pipe, O_CLOEXEC), 0);
  // The vault pauses its store call as test::faults sets up: it writes a byte to signal_pipe and
  // waits for a byte on resume_pipe.
  auto options = test::faults({{0, test::FaultMode::PauseBefore}});
  options.pause_signal_fd = signal_pipe[1];
  options.pause_resume_fd = resume_pipe[0];
  test::MemoryVault vault(options);

  // The process-wide registry, because dispatch_command reaches the cancel through it; id 900
  // matches the command's requestId.
  auto& registry = broker_attempt_registry();
  auto attempt = std::move(registry.register_attempt(900).value());
  const auto entry = read_broker_record("0123456789abcdef0123456789ABCDEF").value();
  std::thread save([&] { EXPECT_TRUE(save_broker_record(registry, attempt, entry, {{"broker_id", "fyers"}})); });
  char byte = 0;
  // One byte read means the save is now paused inside the store, holding the lock.
  ASSERT_EQ(::read(signal_pipe[0], &byte, 1), 1);  // the save is inside the store, lock held

  test::TestApp app;
  test::PendingCall cancel;
  const auto before = std::chrono::steady_clock::now();
  // Dispatch must return promptly; the answer comes later through cancel.future.
  ASSERT_TRUE(commands::dispatch_command(app.app, cancel.make("broker_auth_cancel", R"({"requestId":900})")));
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the dispatching thread waited for the save";
  // For 200 ms the cancel must stay unanswered, because the save is still paused.
  EXPECT_EQ(cancel.future.wait_for(200ms), std::future_status::timeout) << "no answer while the save runs";
  // One byte lets the paused store call go on.
  ASSERT_EQ(::write(resume_pipe[1], "g", 1), 1);
  const auto answer = cancel.wait();
  // By the time the cancel answers, the entry is stored: the save finished before the answer was
  // sent.
  EXPECT_TRUE(vault.memory().value_of(entry)) << "the cancel answered before the save landed";
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // A successful cancel answers JSON null, and the attempt is flagged even though its save landed.
  EXPECT_EQ(*answer, nullptr);
  EXPECT_TRUE(attempt.cancelled());
  save.join();
  for (int fd : {signal_pipe[0], signal_pipe[1], resume_pipe[0], resume_pipe[1]}) ::close(fd);
}

TEST(CommitRule, AThrowingSaveLeavesBrokerLoginUnavailable) {
  BrokerAttemptRegistry registry;
  auto attempt = std::move(registry.register_attempt(1).value());
  // A commit whose store throws passes the exception to the caller and leaves the registry
  // unusable.
  EXPECT_THROW((void)registry.commit(attempt, []() -> std::expected<void, std::string> {
    throw std::runtime_error("store failed");
  }),
               std::runtime_error);
  const std::string unavailable(kBrokerLoginUnavailable);
  // From then on every call fails with kBrokerLoginUnavailable, including a commit on the same
  // attempt.
  EXPECT_EQ(registry.register_attempt(2).error(), unavailable);
  EXPECT_EQ(registry.cancel(2).error(), unavailable);
  EXPECT_EQ(registry.commit(attempt, [] { return std::expected<void, std::string>(); }).error(), unavailable);
  registry.cancel_all();  // does nothing, and does not hang
}

TEST(CommitRule, CancelledAttemptSavesNothing) {
  test::MemoryVault vault;
  BrokerAttemptRegistry registry;
  auto attempt = std::move(registry.register_attempt(3).value());
  // A cancel that comes before the save makes save_broker_record return kAttemptCancelled, and the
  // vault stays empty.
  ASSERT_TRUE(registry.cancel(3));
  const auto entry = read_broker_record(std::string(32, 'f')).value();
  EXPECT_EQ(save_broker_record(registry, attempt, entry, {{"broker_id", "upstox"}}).error(), kAttemptCancelled);
  EXPECT_TRUE(vault.memory().snapshot().empty());
}

class Watchdog : public ::testing::Test {
 protected:
  AsyncRuntime runtime{2, 2};
  std::shared_ptr<HostState> host = std::make_shared<HostState>();
  BrokerAttemptRegistry registry;

  // Polls every 2 ms until the limit, then checks once more, so a flag set just at the deadline
  // still counts.
  bool flag_within(const BrokerAttempt& attempt, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (attempt.cancelled()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return attempt.cancelled();
  }
};

TEST_F(Watchdog, AMoveOfTheAccountOrTheBrokerEpochCancelsWithinATick) {
  for (const bool account : {true, false}) {
    auto attempt = std::move(registry.register_attempt(account ? 1 : 2).value());
    // The watchdog starts from the current account generation; a later change to that value or to
    // broker_epoch cancels the attempt.
    spawn_attempt_watchdog(attempt, runtime, host, host->account_generation.load());
    // 150 ms is longer than the 100 ms tick, so a watchdog that fired on no change would already
    // have set the flag.
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(attempt.cancelled());
    const auto moved = std::chrono::steady_clock::now();
    if (account) host->account_generation++;
    else host->broker_epoch++;
    // One tick of 100 ms; the bound leaves room for a loaded machine, and an
    // attempt nobody watches would never be cancelled.
    EXPECT_TRUE(flag_within(attempt, 10s)) << (account ? "account" : "epoch");
    EXPECT_LT(std::chrono::steady_clock::now() - moved, 10s);
  }
}

TEST_F(Watchdog, FiresAtItsLimitAndEndsAfterRelease) {
  auto attempt = std::move(registry.register_attempt(1).value());
  const auto spawned = std::chrono::steady_clock::now();
  // A 3000 ms limit and no host change, so only reaching the limit can set the flag.
  spawn_attempt_watchdog(attempt, runtime, host, 0, WatchdogTiming{10ms, 3000ms});
  std::this_thread::sleep_for(200ms);
  // The check is skipped if 2500 ms have passed, so a slow machine that is already near the limit
  // does not fail it.
  if (std::chrono::steady_clock::now() - spawned < 2500ms) EXPECT_FALSE(attempt.cancelled()) << "before its limit";
  EXPECT_TRUE(flag_within(attempt, 30s));

  // The weak_ptr watches the flag without keeping it alive; once the attempt is gone, only the
  // watchdog can still hold it.
  std::weak_ptr<std::atomic<bool>> watched;
  {
    auto released = std::move(registry.register_attempt(2).value());
    watched = released.cancel_flag();
    spawn_attempt_watchdog(released, runtime, host, 0);
  }
  // The watchdog's handle on the flag goes with it at its next tick.
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (!watched.expired() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
  // Expiry means the watchdog dropped its shared_ptr, which it does when it ends.
  EXPECT_TRUE(watched.expired()) << "the watchdog still runs after the release";
}

}  // namespace
}  // namespace corvane::brokers
