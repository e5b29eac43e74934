/*
 * Builds what every loopback stub program shares: the head of an HTTP reply from a status, headers
 * and body length, headers read from a JSON description, and the run frame. run_stub_program calls
 * refuse_stub_arguments, block_stop_signals, announce_stub and serve_until_stopped in that order,
 * with the signalfd from the second passed to the last.
 */
#include "stub_frame.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace corvane::test {
namespace {

// Statuses outside this table get the generic phrase, so 418 heads as "HTTP/1.1 418 Status".
std::string_view reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// ASCII-only case folding, so "Content-Type" and "CONTENT-TYPE" both match; a name of any other
// length fails at once.
bool names_content_type(std::string_view name) {
  constexpr std::string_view kContentType = "content-type";
  if (name.size() != kContentType.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
    if (c != kContentType[i]) return false;
  }
  return true;
}

}  // namespace

std::string stub_reply_head(int status, const StubHeaders& headers, std::size_t length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_phrase(status)) + "\r\n";
  bool has_type = false;
  for (const auto& [name, value] : headers) {
    head += name + ": " + value + "\r\n";
    has_type = has_type || names_content_type(name);
  }
  // Example: status 404, no headers and length 9 give the status line "HTTP/1.1 404 Not Found",
  // Content-Type application/json, Content-Length 9, Connection close, then the blank line.
  if (!has_type) head += "Content-Type: application/json\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
  return head;
}

bool read_stub_headers(const nlohmann::json& description, StubHeaders& headers) {
  const auto found = description.find("headers");
  // A missing "headers" member succeeds and leaves `headers` untouched; a malformed pair returns
  // false after the pairs before it were already appended.
  if (found == description.end()) return true;
  if (!found->is_array()) return false;
  for (const auto& pair : *found) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) return false;
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return true;
}

bool refuse_stub_arguments(std::string_view name, int argc, char** argv) {
  if (argc <= 1) return true;
  std::fprintf(stderr, "%.*s: unknown option: %s\nusage: %.*s (takes no options)\n", static_cast<int>(name.size()),
               name.data(), argv[1], static_cast<int>(name.size()), name.data());
  return false;
}

// Threads started after this inherit the blocked mask, so the three signals stay pending for the
// returned signalfd instead of ending the process.
int block_stop_signals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  return signalfd(-1, &stop_signals, SFD_CLOEXEC);
}

void announce_stub(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void serve_until_stopped(int stop_signals) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stop_signals, POLLIN, 0}};
  char buffer[256];
  for (;;) {
    // A failed poll, such as one interrupted by a signal, is retried; a pending stop signal
    // returns without being read, and input is read and dropped until end of file or a read error.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    if (fds[0].revents != 0 && read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return;
  }
}

}  // namespace corvane::test
