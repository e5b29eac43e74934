#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/callback_server.hpp"

namespace corvane::net {
namespace {

using boost::asio::ip::tcp;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;
using ServeResult = std::expected<void, CallbackServeError>;

// One browser-like client on its own thread: connects, sends, optionally keeps
// sending a body after the line, and reads until the server closes.
struct ClientVisit {
  std::string sent;
  std::string extra;  // sent after the line, never read by the server
  std::string received;
  bool reset = false;
};

ClientVisit visit(std::uint16_t port, std::string sent, std::string extra = {}, bool half_close = true) {
  ClientVisit result{std::move(sent), std::move(extra), {}, false};
  boost::asio::io_context io;
  tcp::socket socket(io);
  socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  boost::asio::write(socket, boost::asio::buffer(result.sent));
  boost::system::error_code error;
  if (!result.extra.empty()) boost::asio::write(socket, boost::asio::buffer(result.extra), error);
  if (half_close) socket.shutdown(tcp::socket::shutdown_send, error);
  std::array<char, 4096> buffer{};
  for (;;) {
    const std::size_t n = socket.read_some(boost::asio::buffer(buffer), error);
    result.received.append(buffer.data(), n);
    if (error) break;
  }
  result.reset = error == boost::asio::error::connection_reset;
  return result;
}

// Runs the server on its own io_context thread; the test plays the browser.
class CallbackServerTest : public ::testing::Test {
 protected:
  void start(CallbackHandler handler, CallbackServeOptions options, std::uint16_t port = 0) {
    auto listener = bind_callback_listener(io_.get_executor(), port);
    ASSERT_TRUE(listener) << listener.error();
    listener_.emplace(std::move(*listener));
    port_ = listener_->local_endpoint().port();
    result_ = boost::asio::co_spawn(io_, serve_callback(*listener_, std::move(handler), std::move(options)),
                                    boost::asio::use_future);
    thread_ = std::thread([this] { io_.run(); });
  }
  ServeResult finish() {
    thread_.join();
    listener_.reset();
    return result_.get();
  }
  void TearDown() override {
    if (thread_.joinable()) thread_.join();
  }

  boost::asio::io_context io_;
  std::optional<tcp::acceptor> listener_;
  std::uint16_t port_ = 0;
  std::future<ServeResult> result_;
  std::thread thread_;
};

CallbackServeOptions within(std::chrono::milliseconds limit) { return {.deadline = Clock::now() + limit}; }

TEST_F(CallbackServerTest, JudgesEachLineAndStopsWhenTheHandlerSaysSo) {
  std::vector<std::string> lines;
  start(
      [&](std::string line) -> boost::asio::awaitable<CallbackAnswer> {
        lines.push_back(line);
        if (line.starts_with("GET /favicon")) co_return CallbackAnswer{"HTTP/1.1 404 Not Found\r\n\r\n", false};
        if (line.starts_with("POST")) co_return CallbackAnswer{std::nullopt, false};
        co_return CallbackAnswer{"HTTP/1.1 200 OK\r\n\r\ndone", true};
      },
      within(20s));
  // A body the server never reads must not turn the close into a reset.
  const auto icon = visit(port_, "GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n", std::string(20000, 'x'));
  EXPECT_EQ(icon.received, "HTTP/1.1 404 Not Found\r\n\r\n");
  EXPECT_FALSE(icon.reset);
  const auto post = visit(port_, "POST /cb HTTP/1.1\r\n\r\n");
  EXPECT_EQ(post.received, "") << "a refused request gets no byte";
  const auto silent = visit(port_, "no line feed at all");  // closes before a line ends: the handler never sees it
  EXPECT_EQ(silent.received, "");
  const auto done = visit(port_, "GET /cb?code=1 HTTP/1.1\r\n\r\n");
  EXPECT_EQ(done.received, "HTTP/1.1 200 OK\r\n\r\ndone");

  const auto result = finish();
  EXPECT_TRUE(result);
  EXPECT_EQ(lines, (std::vector<std::string>{"GET /favicon.ico HTTP/1.1\r\n", "POST /cb HTTP/1.1\r\n",
                                             "GET /cb?code=1 HTTP/1.1\r\n"}));
  // Once stopped and closed, later connections are refused.
  boost::asio::io_context io;
  tcp::socket late(io);
  boost::system::error_code error;
  late.connect({boost::asio::ip::make_address("127.0.0.1"), port_}, error);
  EXPECT_EQ(error, boost::asio::error::connection_refused);
}

TEST_F(CallbackServerTest, ASilentClientHoldsItOnlyForTheLineDeadline) {
  std::vector<std::string> lines;
  CallbackServeOptions options = within(20s);
  options.line_deadline = 200ms;
  start(
      [&](std::string line) -> boost::asio::awaitable<CallbackAnswer> {
        lines.push_back(line);
        co_return CallbackAnswer{"ok", true};
      },
      options);
  boost::asio::io_context io;
  tcp::socket silent(io);
  silent.connect({boost::asio::ip::make_address("127.0.0.1"), port_});
  const auto began = Clock::now();
  EXPECT_EQ(visit(port_, "GET /cb HTTP/1.1\r\n\r\n").received, "ok");
  EXPECT_LT(Clock::now() - began, 10s) << "served after the silent line's deadline, not the server's";
  EXPECT_TRUE(finish());
  EXPECT_EQ(lines, std::vector<std::string>{"GET /cb HTTP/1.1\r\n"});
}

boost::asio::awaitable<CallbackAnswer> never_called(std::string) {
  ADD_FAILURE() << "no line was expected";
  co_return CallbackAnswer{};
}

TEST_F(CallbackServerTest, EndsAtItsDeadline) {
  const auto began = Clock::now();
  start(never_called, within(300ms));
  const auto result = finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, CallbackServeErrorKind::DeadlinePassed);
  EXPECT_GE(Clock::now() - began, 300ms);
  EXPECT_LT(Clock::now() - began, 10s);
}

TEST_F(CallbackServerTest, EndsWithinAPollWhenItsCheckSaysCancelled) {
  std::atomic<bool> cancel{false};
  start(never_called, {.deadline = Clock::now() + 30s, .cancelled = [&] { return cancel.load(); },
                       .poll_interval = 100ms});
  std::this_thread::sleep_for(150ms);
  const auto asked = Clock::now();
  cancel = true;
  const auto result = finish();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, CallbackServeErrorKind::Cancelled);
  EXPECT_LT(Clock::now() - asked, 10s) << "ended at a poll, not at the 30 s deadline";
}

boost::asio::awaitable<void> sleep_for(std::chrono::milliseconds wait) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, wait);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// The way a login drops its server when a watcher wins the race.
TEST(CallbackServerCancel, EndsWhenTheAwaitingTaskIsCancelled) {
  boost::asio::io_context io;
  auto listener = bind_callback_listener(io.get_executor());
  ASSERT_TRUE(listener);
  std::optional<ServeResult> served;
  auto race = [&]() -> boost::asio::awaitable<void> {
    auto serving = serve_callback(*listener, never_called, within(30s));
    auto winner = co_await (std::move(serving) || sleep_for(200ms));
    if (winner.index() == 0) served = std::get<0>(std::move(winner));
  };
  const auto began = Clock::now();
  auto done = boost::asio::co_spawn(io, race(), boost::asio::use_future);
  io.run();
  done.get();
  EXPECT_FALSE(served) << "the server finished before it was dropped";
  EXPECT_LT(Clock::now() - began, 10s) << "dropped with the race, not at its 30 s deadline";
}

TEST(CallbackListener, BindsLoopbackOnlyCloseOnExecAndAFixedPortAgainAfterUse) {
  boost::asio::io_context io;
  auto chosen = bind_callback_listener(io.get_executor());
  ASSERT_TRUE(chosen) << chosen.error();
  const auto endpoint = chosen->local_endpoint();
  EXPECT_EQ(endpoint.address().to_string(), "127.0.0.1");
  EXPECT_NE(endpoint.port(), 0);
  EXPECT_TRUE(::fcntl(chosen->native_handle(), F_GETFD) & FD_CLOEXEC);

  // The same port while it is held: the system's own words.
  auto taken = bind_callback_listener(io.get_executor(), endpoint.port());
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), std::strerror(EADDRINUSE));

  // A served connection leaves the port in TIME_WAIT; the next login binds it all the same.
  const std::uint16_t port = endpoint.port();
  {
    boost::asio::io_context serve_io;
    chosen->close();
    auto listener = bind_callback_listener(serve_io.get_executor(), port);
    ASSERT_TRUE(listener) << listener.error();
    auto serving = boost::asio::co_spawn(
        serve_io,
        serve_callback(
            *listener,
            [](std::string) -> boost::asio::awaitable<CallbackAnswer> { co_return CallbackAnswer{"ok", true}; },
            within(10s)),
        boost::asio::use_future);
    // The client waits for the server to close first, which leaves the server's side in TIME_WAIT.
    std::thread client([&] { EXPECT_EQ(visit(port, "GET / HTTP/1.1\r\n\r\n", {}, false).received, "ok"); });
    serve_io.run();
    client.join();
    EXPECT_TRUE(serving.get());
  }
  auto again = bind_callback_listener(io.get_executor(), port);
  EXPECT_TRUE(again) << again.error();
}

}  // namespace
}  // namespace corvane::net
