/*
 * Reads the core's output pipes with Boost.Asio coroutines. A detached reader copies standard
 * error into a shared ring until end of file or an error. The handshake reader feeds standard
 * output to a HandshakeScanner under a deadline, and a detached drain discards standard output
 * afterwards. The stderr reader's state sits in a shared block held by both the coroutine and the
 * collector. Its latch tells await_closed that reading has stopped.
 */
#include "core/core_output.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>

namespace corvane::core {

using namespace boost::asio::experimental::awaitable_operators;

namespace {

// as_tuple yields errors as values, so end of file and cancellation arrive in ec instead of as
// exceptions.
constexpr auto kToken = boost::asio::as_tuple(boost::asio::use_awaitable);
constexpr std::size_t kReadBytes = 8192;

}  // namespace

struct StderrCollector::Shared {
  boost::asio::strand<boost::asio::any_io_executor> strand;
  boost::asio::posix::stream_descriptor pipe;
  std::shared_ptr<StderrRing> ring;
  AsyncLatch finished;

  Shared(const boost::asio::any_io_executor& executor, int fd, std::shared_ptr<StderrRing> ring)
      : strand(boost::asio::make_strand(executor)), pipe(strand, fd), ring(std::move(ring)) {}
};

StderrCollector StderrCollector::start(const boost::asio::any_io_executor& executor, UniqueFd pipe,
                                       std::shared_ptr<StderrRing> ring) {
  auto shared = std::make_shared<Shared>(executor, pipe.release(), std::move(ring));
  boost::asio::co_spawn(
      shared->strand,
      [shared]() -> boost::asio::awaitable<void> {
        std::array<char, kReadBytes> buffer;
        while (true) {
          const auto [ec, n] = co_await shared->pipe.async_read_some(boost::asio::buffer(buffer), kToken);
          // Bytes that arrive together with an error are still appended before the loop ends. A
          // zero-length read also stops it.
          if (n > 0) shared->ring->append(std::string_view(buffer.data(), n));
          if (ec || n == 0) break;
        }
        shared->finished.set();
      },
      boost::asio::detached);
  return StderrCollector(std::move(shared));
}

boost::asio::awaitable<std::optional<std::string>> StderrCollector::await_closed(
    std::chrono::steady_clock::duration limit) {
  // A latch set within the limit means the pipe closed. Otherwise the close posted on the strand
  // cancels the pending read, whose loop then sets the latch, and the caller gets the refusal
  // text.
  if (co_await shared_->finished.wait(limit)) co_return std::nullopt;
  boost::asio::post(shared_->strand, [shared = shared_] {
    boost::system::error_code ignored;
    shared->pipe.close(ignored);
  });
  co_return std::string("Core stderr did not close after tree cleanup; restart refused.");
}

boost::asio::awaitable<std::expected<HandshakeResult, HandshakeRefusal>> read_handshake(
    boost::asio::posix::stream_descriptor& pipe, std::chrono::steady_clock::duration limit) {
  using Result = std::expected<HandshakeResult, HandshakeRefusal>;
  HandshakeScanner scanner;
  auto read_lines = [&]() -> boost::asio::awaitable<Result> {
    std::array<char, kReadBytes> buffer;
    while (true) {
      const auto [ec, n] = co_await pipe.async_read_some(boost::asio::buffer(buffer), kToken);
      if (n > 0) {
        // push answers as soon as the outcome is settled. Until then reading goes on, chunk by
        // chunk.
        if (auto outcome = scanner.push(std::string_view(buffer.data(), n))) co_return *outcome;
      }
      if (ec) {
        // On end of file or any error, the scanner decides from what it has already seen.
        const Result ended = scanner.finish();
        co_return ended;
      }
    }
  };
  boost::asio::steady_timer deadline(co_await boost::asio::this_coro::executor, limit);
  // The || operator cancels whichever side loses, so a passed deadline abandons the read and a
  // finished read stops the timer.
  auto outcome = co_await (read_lines() || deadline.async_wait(kToken));
  if (outcome.index() == 1) co_return std::unexpected(HandshakeRefusal("the handshake deadline passed"));
  Result result = std::get<0>(std::move(outcome));
  co_return result;
}

void start_drain_core_stdout(boost::asio::posix::stream_descriptor pipe) {
  auto executor = pipe.get_executor();
  boost::asio::co_spawn(
      executor,
      [pipe = std::move(pipe)]() mutable -> boost::asio::awaitable<void> {
        std::array<char, kReadBytes> buffer;
        while (true) {
          // Data is discarded. The loop ends on any error, including end of file once the core's
          // output closes.
          const auto [ec, n] = co_await pipe.async_read_some(boost::asio::buffer(buffer), kToken);
          if (ec) break;
        }
      },
      boost::asio::detached);
}

std::string publish_stderr_tail(CoreRecord& record, const StderrRing& ring) {
  std::string tail = ring.text();
  // The tail is copied into the status under its lock, and the same text is returned to the
  // caller.
  record.status.with([&](CoreStatus& status) noexcept { status.stderr_tail = tail; });
  return tail;
}

}  // namespace corvane::core
