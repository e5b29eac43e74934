#pragma once
// Plays the browser and Google in-process: sends one request line to the
// attempt's loopback listener and reads the whole answer, telling an orderly
// end from a reset. Also a fake xdg-open at the head of PATH that records the
// address it was asked to open.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"
#include "url/form_urlencoded.hpp"
#include "url/url.hpp"

namespace corvane::test {

struct BrowserVisit {
  bool connected = false;
  std::string received;
  bool reset = false;
};

inline int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes (a request line and browser-like headers) and reads until the server ends the connection.
inline BrowserVisit visit(std::uint16_t port, const std::string& request) {
  BrowserVisit visit;
  const int fd = connect_loopback(port);
  if (fd < 0) return visit;
  visit.connected = true;
  (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      visit.received.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    visit.reset = n < 0 && errno == ECONNRESET;
    break;
  }
  ::close(fd);
  return visit;
}

inline std::string browser_request(const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64)\r\n"
         "Accept: text/html,application/xhtml+xml\r\nAccept-Language: en\r\nConnection: keep-alive\r\n\r\n";
}

inline bool port_refuses(std::uint16_t port) {
  const int fd = connect_loopback(port);
  if (fd < 0) return true;
  ::close(fd);
  return false;
}

// The query of an authorization address, first value of each key.
inline std::map<std::string, std::string> query_of(const std::string& address) {
  std::map<std::string, std::string> values;
  const auto parsed = url::parse(address);
  if (!parsed || !parsed->query()) return values;
  for (auto& [key, value] : url::parse_form(*parsed->query())) values.try_emplace(key, value);
  return values;
}

inline std::uint16_t port_of(const std::string& redirect_uri) {
  const auto parsed = url::parse(redirect_uri);
  return parsed && parsed->port_number() ? *parsed->port_number() : 0;
}

// A fake xdg-open first on PATH for the life of the object.
class FakeXdgOpen {
 public:
  explicit FakeXdgOpen(int exit_status = 0) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const auto script = dir_.path() / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/argv.tmp\"\n"
                             "mv \"$(dirname \"$0\")/argv.tmp\" \"$(dirname \"$0\")/argv\"\nexit "
                          << exit_status << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ::setenv("PATH", (dir_.path().string() + ":" + saved_).c_str(), 1);
  }
  ~FakeXdgOpen() { ::setenv("PATH", saved_.c_str(), 1); }

  // The arguments it was started with, one a line; empty when it never ran.
  std::string argv() const {
    const auto file = dir_.path() / "argv";
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  TempDir dir_;
  std::string saved_;
};

}  // namespace corvane::test
