/*
 * Serves one HTTP request on an accepted connection. serve reads the head and body, records the
 * raw request, applies any per-request switches found under "__standin" in a JSON body, checks the
 * bearer token and the body, then asks answer for a status and body. answer maps method and path
 * to an op through the control-API table and tries, in order: switch-given bodies, answer files,
 * world-shaped answers, canned answers, and finally an echo of the request. send_reply writes the
 * reply as the switches say: stalled, trickled or cut off in the status line. Switches start as a
 * copy of the launch switches, so one request's overrides never reach the next.
 */
#include "exchange.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "answers.hpp"
#include "world.hpp"
#include "core/api/control_api.hpp"

namespace corvaned {
namespace {

// Checked before each read, so a head may overshoot this limit by up to one 4096-byte read before
// it is refused.
constexpr std::size_t kMaxHead = 65536;
// A 64 MiB limit on the declared Content-Length, checked before any body is read.
constexpr std::size_t kMaxBody = 64u << 20;

struct Request {
  std::string head;  // raw, up to and including the empty line
  std::string method;
  std::string path;
  std::string query;
  std::string authorization;
  // Stays 0 when the header is absent, so no body is read.
  std::size_t content_length = 0;
  std::string body;
};

void sleep_ms(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. Partial sends
    // are continued; an error or a zero-byte send gives false.
    const auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Reads up to the end of the head; what follows it is kept as the start of the body.
bool read_head(int fd, Request& request, std::string& rest) {
  std::string data;
  char buffer[4096];
  while (true) {
    // The whole buffer is searched again after each read, so a terminator split across two reads
    // is still found.
    const auto end = data.find("\r\n\r\n");
    if (end != std::string::npos) {
      request.head = data.substr(0, end + 4);
      rest = data.substr(end + 4);
      break;
    }
    if (data.size() > kMaxHead) return false;
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    data.append(buffer, static_cast<std::size_t>(n));
  }
  std::istringstream lines(request.head);
  std::string line;
  std::getline(lines, line);
  std::istringstream request_line(line);
  std::string target;
  // The target is split at its first '?': "/x?a=1" gives path "/x" and query "a=1".
  request_line >> request.method >> target;
  const auto question = target.find('?');
  request.path = target.substr(0, question);
  if (question != std::string::npos) request.query = target.substr(question + 1);
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Header names are compared in lower case. A later duplicate overwrites an earlier one.
    const auto name = lower(line.substr(0, colon));
    auto value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    if (name == "authorization") request.authorization = value;
    // A non-numeric value parses as 0, which means no body.
    if (name == "content-length") request.content_length = std::strtoull(value.c_str(), nullptr, 10);
  }
  // An oversized declared body is refused before it is read.
  return request.content_length <= kMaxBody;
}

bool read_body(int fd, Request& request, std::string rest) {
  // The bytes already read past the head become the start of the body.
  request.body = std::move(rest);
  char buffer[65536];
  while (request.body.size() < request.content_length) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    // A connection closed early gives false, and the request is then never recorded.
    if (n <= 0) return false;
    request.body.append(buffer, static_cast<std::size_t>(n));
  }
  // Drops any bytes received past Content-Length.
  request.body.resize(request.content_length);
  return true;
}

// Every reply is labelled JSON and closes the connection.
std::string reply_bytes(int status, std::string_view reason, std::string_view body) {
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
  reply += "Content-Type: application/json\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  reply += "Connection: close\r\n\r\n";
  reply += body;
  return reply;
}

// Declared here because stall records a time before the definition appears.
double unix_time();

// Stalls before answering, watching the connection: false when the host closed
// it meanwhile (recorded in connections.jsonl), so nothing is answered.
bool stall(int fd, std::int64_t ms, const ServerContext& context) {
  if (ms <= 0) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    // Only a peer hang-up, error or invalid descriptor ends the stall early; data arriving from
    // the peer does not. Each wake recomputes the remaining time.
    pollfd watched{fd, POLLRDHUP, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(left.count()));
    if (ready > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      context.recorder->append("connections.jsonl", {{"time", unix_time()}, {"event", "closed_while_stalled"}});
      return false;
    }
  }
}

void send_reply(int fd, const std::string& bytes, const Switches& switches, const ServerContext& context) {
  if (!stall(fd, switches.stall_ms, context)) return;
  // Writes only the start of the status line, so the caller's close leaves a truncated reply.
  if (switches.close_in_status_line) {
    write_all(fd, "HTTP/1.1 2");
    return;
  }
  if (switches.trickle_ms > 0) {
    // One byte per send with a pause after each; stops at the first failed send.
    for (const char c : bytes) {
      if (!write_all(fd, std::string_view(&c, 1))) return;
      sleep_ms(switches.trickle_ms);
    }
    return;
  }
  write_all(fd, bytes);
}

double unix_time() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A file `answers/<op>.json` beside the program, served verbatim with 200: a test
// writes one into a copied runtime to give an op an answer of its own.
std::optional<std::string> read_answer_file(const std::filesystem::path& path) {
  // Read in binary and served byte for byte; a file that cannot be opened gives nullopt.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The answer of one request that passed the token check: status and body.
std::pair<int, std::string> answer(const Request& request, const nlohmann::json& body, const Switches& switches,
                                   const ServerContext& context) {
  const auto& api = corvane::ops::control_api();
  // Without a control-API table, every request gets 404.
  const auto* route = api ? api->find_by_method_and_path(request.method, request.path) : nullptr;
  if (!route) return {404, R"({"detail":"not found"})"};
  if (route->op == "runtime.config") {
    // Ends the process at once with status 3 through _Exit, without replying or running
    // destructors.
    if (switches.exit_on_config) {
      context.recorder->append("connections.jsonl", {{"time", unix_time()}, {"event", "died_on_config"}});
      std::_Exit(3);
    }
    context.recorder->append("runtime-config.jsonl", {{"time", unix_time()}, {"body", body}});
    // A config request is recorded and remembered, then answered with ok.
    remember_runtime_config(body);
    return {200, R"({"ok":true})"};
  }
  // Only answers; serve decides whether the process then exits.
  if (route->op == "shutdown.request") return {200, R"({"ok":true})"};
  // Echo mode skips every answer source and goes straight to the echo below.
  if (!switches.echo) {
    // contains is checked first, so indexing the const JSON object only reads a key that exists.
    if (switches.answer_bodies.contains(route->op)) return {200, switches.answer_bodies[route->op].dump()};
    if (const auto file = read_answer_file(context.answers_dir / (route->op + ".json"))) return {200, *file};
    const auto members = request_members(request.query, body);
    // A world-shaped answer, and canned time shifting, are used only when the switches give no
    // canned entry for this op.
    if (!switches.answers.contains(route->op)) {
      if (auto shaped = world_answer(route->op, members, body, switches.times_as_written)) return *shaped;
    }
    if (auto canned = canned_answer(route->op, switches.answers, members)) {
      if (!switches.answers.contains(route->op)) move_canned_times(route->op, canned->body, switches.times_as_written);
      fill_request_members(*canned, body);
      // The canned answer's own delay comes before the reply, on top of any stall_ms stall in
      // send_reply.
      sleep_ms(canned->stall_ms);
      return {canned->status, canned->body};
    }
  }
  // The fallback echoes the request back with 200.
  const nlohmann::json echo = {{"body", body},   {"method", request.method}, {"ok", true},
                               {"op", route->op}, {"path", request.path},     {"query", request.query}};
  return {200, echo.dump()};
}

const char* reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 500: return "Internal Server Error";
    // Every status not listed, 404 included, reads "Not Found".
    default: return "Not Found";
  }
}

void serve(int fd, const ServerContext& context) {
  // A per-request copy, so "__standin" overrides change only this exchange.
  Switches switches = context.launch_switches;
  Request request;
  std::string rest;
  if (!read_head(fd, request, rest)) return;
  // Records the head with a null body and closes without reading the body or replying.
  if (switches.close_after_head) {
    context.recorder->append("requests.jsonl", {{"time", unix_time()}, {"head", request.head}, {"body", nullptr}});
    return;
  }
  if (!read_body(fd, request, std::move(rest))) return;
  context.recorder->append("requests.jsonl",
                           {{"time", unix_time()}, {"head", request.head}, {"body", request.body}});

  nlohmann::json body = nullptr;
  bool body_ok = true;
  if (!request.body.empty()) {
    body = nlohmann::json::parse(request.body, nullptr, false);
    body_ok = !body.is_discarded();
    if (!body_ok) body = nullptr;
    // Switches are applied after the request is recorded. An invalid body is recorded but applies
    // no switches.
    if (body.is_object() && body.contains("__standin")) apply_switches(switches, body["__standin"]);
  }
  // Switches from the body can set this, and the connection then closes with no reply after the
  // body was read.
  if (switches.close_after_head) return;
  // A raw reply is sent without checking the token or the body.
  if (switches.raw_reply) {
    send_reply(fd, *switches.raw_reply, switches, context);
    return;
  }

  int status = 0;
  std::string reply_body;
  // The token is checked first, so an unauthorised request with a bad body gets 401, not 400.
  if (request.authorization != "Bearer " + context.token) {
    status = 401, reply_body = R"({"detail":"unauthorized"})";
  } else if (!body_ok) {
    status = 400, reply_body = R"({"detail":"invalid JSON body"})";
  } else {
    std::tie(status, reply_body) = answer(request, body, switches, context);
  }
  send_reply(fd, reply_bytes(status, reason_of(status), reply_body), switches, context);
  // Only a successful POST /shutdown ends the process. _exit skips destructors, after the reply
  // has been written and the socket shut down.
  if (switches.shutdown_exits && status == 200 && request.method == "POST" && request.path == "/shutdown") {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    ::_exit(0);
  }
}

}  // namespace

// Shutting the write side before closing sends the peer end-of-file after the reply.
void serve_connection(int fd, const ServerContext& context) {
  serve(fd, context);
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace corvaned
