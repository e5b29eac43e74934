#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/callback_request_line.hpp"

namespace corvane::net {
namespace {

using boost::asio::ip::tcp;

struct LineCase {
  std::string why;
  std::string sent;
  bool close_after = true;  // false: the client stays silent with the connection open
  std::optional<std::string> expected;
};

// A real loopback connection: the client writes its bytes from another thread,
// the server side reads the line under its own limits.
std::optional<std::string> read_from_client(const LineCase& row) {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
  const auto endpoint = acceptor.local_endpoint();
  std::promise<void> server_done;
  auto done = server_done.get_future();
  std::thread client([&] {
    boost::asio::io_context client_io;
    tcp::socket socket(client_io);
    socket.connect(endpoint);
    boost::asio::write(socket, boost::asio::buffer(row.sent));
    if (row.close_after) {
      socket.shutdown(tcp::socket::shutdown_send);
    }
    done.wait();
  });
  auto result = boost::asio::co_spawn(
      io,
      [&]() -> boost::asio::awaitable<std::optional<std::string>> {
        tcp::socket socket = co_await acceptor.async_accept(boost::asio::use_awaitable);
        co_return co_await read_callback_request_line(socket);
      },
      boost::asio::use_future);
  io.run();
  server_done.set_value();
  client.join();
  return result.get();
}

TEST(CallbackRequestLine, YieldsOnlyACompleteBoundedUtf8Line) {
  const std::string line_8192 = "GET /" + std::string(8192 - 5 - 1, 'a') + "\n";
  ASSERT_EQ(line_8192.size(), 8192u);
  const std::vector<LineCase> rows = {
      {"plain line, rest of the request left unread", "GET /callback?code=1 HTTP/1.1\r\nHost: x\r\n\r\n", true,
       "GET /callback?code=1 HTTP/1.1\r\n"},
      {"exactly 8192 bytes with the LF", line_8192, true, line_8192},
      {"8193 bytes without an LF", std::string(8193, 'a'), false, std::nullopt},
      {"8193 bytes, the LF last", std::string(8192, 'a') + "\n", true, std::nullopt},
      {"stream ends before an LF", "GET /callback", true, std::nullopt},
      {"nothing at all", "", true, std::nullopt},
      {"invalid UTF-8", "GET /\xFF\xFE HTTP/1.1\n", true, std::nullopt},
      {"valid UTF-8 beyond ASCII", "GET /\xC3\xA9 HTTP/1.1\n", true, "GET /\xC3\xA9 HTTP/1.1\n"},
  };
  for (const auto& row : rows) EXPECT_EQ(read_from_client(row), row.expected) << row.why;
}

// These wait out the 5 s limit: a silent client and half a line both give nothing.
TEST(CallbackRequestLine, GivesUpOnSilentOrUnfinishedClients) {
  EXPECT_EQ(read_from_client({"silent", "", false, std::nullopt}), std::nullopt);
  EXPECT_EQ(read_from_client({"half a line", "GET /callb", false, std::nullopt}), std::nullopt);
}

}  // namespace
}  // namespace corvane::net
