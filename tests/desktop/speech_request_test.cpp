/*
 * Drives the speech request gate through one shared SpeechControl on a runtime with worker
 * threads. begin_speech_request hands out one ticket at a time, and end_speech_request gives it
 * back. stop_speech raises a stop watermark that refuses identities at or below it, and it signals
 * the running request when the request's identity is covered. A covering stop waits for that
 * request to end and answers kStillStopping after at least 2.9 seconds if it never does.
 * stop_speech_now takes the watermark from the wall clock in microseconds.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "async/async_runtime.hpp"
#include "desktop/speech_request.hpp"
#include "desktop/speech_texts.hpp"
#include "desktop/stop_speech.hpp"

namespace corvane::speech {
namespace {

using namespace std::chrono_literals;

class SpeechRequests : public ::testing::Test {
 protected:
  // Each helper blocks the test thread until its coroutine finishes on runtime_, so the calls of
  // one test run strictly one after another.
  std::expected<SpeechTicket, std::string> begin(std::uint64_t id) {
    return block_on(runtime_, begin_speech_request(control_, id));
  }
  // The ticket must hold a value; it is moved into end_speech_request, which frees the single
  // slot.
  void end(std::expected<SpeechTicket, std::string>& ticket) {
    block_on(runtime_, end_speech_request(control_, std::move(*ticket)));
  }
  std::expected<void, std::string> stop(std::uint64_t id) { return block_on(runtime_, stop_speech(control_, id)); }
  // Spawned rather than blocked on, so the test can watch the stop while it is still waiting; the
  // future is ready once stop_speech completes.
  std::future<std::expected<void, std::string>> stop_later(std::uint64_t id) {
    return boost::asio::co_spawn(runtime_.io(), stop_speech(control_, id), boost::asio::use_future);
  }

  AsyncRuntime runtime_{2, 2};
  SpeechControl control_;
};

TEST_F(SpeechRequests, OneRequestAtATime) {
  auto first = begin(10);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(begin(11).error(), kAlreadyActive);
  end(first);
  auto next = begin(12);
  EXPECT_TRUE(next.has_value());
}

TEST_F(SpeechRequests, IdentitiesOutsideThePageRangeAreRefused) {
  constexpr std::uint64_t two_to_53 = std::uint64_t{1} << 53;
  // Identities must lie in 1 to 2^53 - 1; 0 and 2^53 are refused by both begin and stop, and no
  // refusal moves the watermark.
  EXPECT_EQ(begin(0).error(), kRequestStopped);
  EXPECT_EQ(begin(two_to_53).error(), kRequestStopped);
  EXPECT_EQ(stop(0).error(), kInvalidIdentity);
  EXPECT_EQ(stop(two_to_53).error(), kInvalidIdentity);
  EXPECT_EQ(control_.stop_watermark.load(), 0u);
  // Every refused begin gave the permit back.
  auto largest = begin(two_to_53 - 1);
  // A begin at the top identity succeeding after four refusals shows that each refused begin
  // released its hold on the slot.
  EXPECT_TRUE(largest.has_value());
}

TEST_F(SpeechRequests, StopSignalsTheRunningRequestAndWaitsForItsEnd) {
  auto running = begin(100);
  ASSERT_TRUE(running.has_value());
  // 200 covers the running 100, so this stop sets the request's flag and then waits for the
  // request to end.
  auto stopping = stop_later(200);
  const auto signalled_by = std::chrono::steady_clock::now() + 60s;
  while (!running->stop->is_set() && std::chrono::steady_clock::now() < signalled_by) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(running->stop->is_set());
  // 100 ms is only a sample: the stop must still be pending while the request runs.
  EXPECT_EQ(stopping.wait_for(100ms), std::future_status::timeout) << "the stop waits for the request to end";
  end(running);
  ASSERT_EQ(stopping.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(stopping.get().has_value());

  EXPECT_EQ(control_.stop_watermark.load(), 200u);
  // With the watermark at 200, identities 150 and 200 are refused and 201 is the first one
  // accepted.
  EXPECT_EQ(begin(150).error(), kRequestStopped);
  EXPECT_EQ(begin(200).error(), kRequestStopped);
  EXPECT_TRUE(begin(201).has_value());
}

TEST_F(SpeechRequests, ALowerStopLeavesTheRequestRunning) {
  auto running = begin(100);
  ASSERT_TRUE(running.has_value());
  const auto started = std::chrono::steady_clock::now();
  // 50 does not cover the running 100, so the stop raises the watermark and returns at once
  // without signalling.
  EXPECT_TRUE(stop(50).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms) << "no wait for a request to end";
  EXPECT_FALSE(running->stop->is_set());
  EXPECT_EQ(control_.stop_watermark.load(), 50u);
  // A raised watermark does not free the slot, so the running request still blocks a new begin.
  EXPECT_EQ(begin(101).error(), kAlreadyActive);
  // The watermark never falls.
  end(running);
  EXPECT_TRUE(stop(20).has_value());
  EXPECT_EQ(control_.stop_watermark.load(), 50u);
}

TEST_F(SpeechRequests, ARequestThatDoesNotEndIsStillStopping) {
  auto running = begin(100);
  ASSERT_TRUE(running.has_value());
  const auto started = std::chrono::steady_clock::now();
  // The request is never ended, so the stop returns kStillStopping after its wait, with the flag
  // and the watermark left set.
  EXPECT_EQ(stop(200).error(), kStillStopping);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 2900ms);
  EXPECT_LT(waited, 30s);
  EXPECT_TRUE(running->stop->is_set());
  EXPECT_EQ(control_.stop_watermark.load(), 200u);
}

TEST_F(SpeechRequests, StopNowRefusesEarlierIdentitiesAndStopsAnyRunningRequest) {
  const auto micros_now = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  };
  const std::uint64_t taken_before = micros_now() - 1000;
  // The watermark passes the moment of the call, and lies at most a
  // millisecond past it, however long the call itself took to return.
  const std::uint64_t called_at = micros_now();
  // Both bounds are read around the call, so the check holds however long the call takes.
  block_on(runtime_, stop_speech_now(control_));
  const std::uint64_t returned_at = micros_now();
  EXPECT_GT(control_.stop_watermark.load(), called_at);
  EXPECT_LE(control_.stop_watermark.load(), returned_at + 1000);
  EXPECT_EQ(begin(taken_before).error(), kRequestStopped);

  // A running request is stopped whatever its identity, even one past now.
  const std::uint64_t far_ahead = kMaxRequestId - 5;
  auto running = begin(far_ahead);
  ASSERT_TRUE(running.has_value());
  auto stopping = boost::asio::co_spawn(runtime_.io(), stop_speech_now(control_), boost::asio::use_future);
  const auto signalled_by = std::chrono::steady_clock::now() + 60s;
  while (!running->stop->is_set() && std::chrono::steady_clock::now() < signalled_by) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(running->stop->is_set());
  end(running);
  EXPECT_EQ(stopping.wait_for(60s), std::future_status::ready);
  // The stop-now watermark ends at the running identity, which is larger than the clock reading.
  EXPECT_EQ(control_.stop_watermark.load(), far_ahead);
}

TEST_F(SpeechRequests, AnEndedRequestIsNoLongerSignalled) {
  auto finished = begin(100);
  ASSERT_TRUE(finished.has_value());
  auto signal = finished->stop;
  end(finished);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(stop(300).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms) << "no wait for a request to end";
  EXPECT_FALSE(signal->is_set());
  // Ending a request drops its signal, so a later covering stop neither sets the old flag nor
  // waits.
  EXPECT_EQ(control_.active_request_id, 100u);  // the identity stays
}

}  // namespace
}  // namespace corvane::speech
