#include <gtest/gtest.h>

#include <png.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>

#include <chrono>
#include <future>
#include <vector>

#include "async/async_runtime.hpp"
#include "desktop/decode_slots.hpp"
#include "desktop/news_thumbnail.hpp"
#include "support/image_fixtures.hpp"

namespace corvane::thumbnails {
namespace {

// Sixteen large decodes at once on a pool with room for all of them: never more
// than two run, and every one answers.
TEST(DecodeSlots, AtMostTwoDecodesAtOnce) {
  AsyncRuntime runtime(4, 16);
  test::PngSpec spec;
  spec.width = 2048;
  spec.height = 2048;
  spec.colour_type = PNG_COLOR_TYPE_RGBA;
  spec.rows.assign(std::size_t(2048) * 2048 * 4, 0x55);
  const std::string body = test::make_png(spec);

  decode_gauge().peak = 0;
  std::vector<std::future<std::expected<std::string, std::string>>> answers;
  for (int i = 0; i < 16; ++i)
    answers.push_back(boost::asio::co_spawn(runtime.io(), decode_in_slot(runtime, body), boost::asio::use_future));
  for (auto& answer : answers) EXPECT_TRUE(answer.get().has_value());
  EXPECT_EQ(decode_gauge().peak.load(), 2);
  EXPECT_EQ(decode_gauge().running.load(), 0);
}

// A waiter cancelled in the queue gives up its place; the slots still add up.
TEST(DecodeSlots, CancelledWaiterLeavesNoSlotBehind) {
  using namespace boost::asio::experimental::awaitable_operators;
  AsyncRuntime runtime(2, 2);
  AsyncSlots slots(1);
  const auto run = [&](auto body) { return boost::asio::co_spawn(runtime.io(), body, boost::asio::use_future).get(); };
  // Holds the only slot while a second task waits and is cancelled by its timer.
  const bool timer_won = run([&]() -> boost::asio::awaitable<bool> {
    auto held = co_await slots.acquire();
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(50));
    auto outcome = co_await (slots.acquire() || timer.async_wait(boost::asio::use_awaitable));
    co_return outcome.index() == 1;
  });
  EXPECT_TRUE(timer_won);
  // Both ends released: two takers in a row each get the slot.
  for (int i = 0; i < 2; ++i) {
    const bool got = run([&]() -> boost::asio::awaitable<bool> {
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::seconds(5));
      auto outcome = co_await (slots.acquire() || timer.async_wait(boost::asio::use_awaitable));
      co_return outcome.index() == 0;
    });
    EXPECT_TRUE(got) << i;
  }
}

}  // namespace
}  // namespace corvane::thumbnails
