#pragma once
// The loopback listener of a Google attempt and the task that serves it on the
// shared callback server, until its deadline or its attempt's redirect.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "app/app.hpp"

namespace corvane::auth {

// The page for this attempt's redirect that carries a code, and the page for everything else.
extern const std::string_view kCallbackSignedInPage;
extern const std::string_view kCallbackNotCompletedPage;

// The loopback callback listener (127.0.0.1, a port the system chooses), or
// "could not open a local callback port: " and the system's text.
std::expected<boost::asio::ip::tcp::acceptor, std::string> open_callback_listener(boost::asio::io_context& io);

boost::asio::awaitable<void> serve_google_callback(boost::asio::ip::tcp::acceptor listener, AppHandle app,
                                                   std::string state, std::chrono::milliseconds time_limit);

}  // namespace corvane::auth
