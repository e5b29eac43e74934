#pragma once
// Reads the first line of an HTTP request that a browser sends to one of the
// host's loopback callback listeners, bounded in size and time so that a silent
// or hostile local client cannot hold a listener or make it buffer without end.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace corvane::net {

inline constexpr std::size_t kCallbackLineLimit = 8192;
inline constexpr std::chrono::seconds kCallbackLineDeadline{5};

// The line up to and including its LF (a CR before it stays), when it arrived
// within 5 s, is valid UTF-8 and is at most 8192 bytes; otherwise nothing. At
// most 8193 bytes are taken from the connection, which is left open.
// `deadline` replaces the 5 s for tests.
boost::asio::awaitable<std::optional<std::string>> read_callback_request_line(
    boost::asio::ip::tcp::socket& socket, std::chrono::milliseconds deadline = kCallbackLineDeadline);

}  // namespace corvane::net
