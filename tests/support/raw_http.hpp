#pragma once
// A bare HTTP/1.1 exchange over a loopback socket for tests of stubs and
// servers: the request is sent byte for byte as given, the reply is read until
// the peer closes (or the time runs out) and split into status, headers and body.
#include <cstdint>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::test {

struct RawHttpReply {
  bool connected = false;
  std::string bytes;  // everything received
  bool closed = false;  // the peer ended the stream in order
  bool reset = false;   // the peer reset the connection
  int status = 0;       // 0 when no status line arrived
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // what followed the head

  // The first header of that name, compared without letter case.
  std::optional<std::string> header(std::string_view name) const;
};

// Sends the raw request text to 127.0.0.1:port and reads the reply.
RawHttpReply raw_http_exchange(std::uint16_t port, std::string_view request,
                               std::chrono::milliseconds limit = std::chrono::seconds(10));

// "<method> <target> HTTP/1.1" with Host, the headers given, Content-Length when
// there is a body, and "Connection: close".
std::string raw_http_request(std::string_view method, std::string_view target,
                             const std::vector<std::pair<std::string, std::string>>& headers = {},
                             std::string_view body = {});

// The port of an "http://127.0.0.1:<port>..." address, 0 when there is none.
std::uint16_t loopback_port_of(std::string_view address);

}  // namespace corvane::test
