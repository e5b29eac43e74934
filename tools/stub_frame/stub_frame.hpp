#pragma once
// What the loopback stubs (the account service's, the brokers') share: the
// head of a scripted reply, the replies scripted per path or route, the
// members every scripted reply reads from JSON, and the frame of a stub run
// as its own process for other test programs and for trying flows by hand.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane::test {

using StubHeaders = std::vector<std::pair<std::string, std::string>>;

// "HTTP/1.1 <status> <reason>", the headers, Content-Type application/json
// unless they name one, the Content-Length and "Connection: close".
std::string stub_reply_head(int status, const StubHeaders& headers, std::size_t length);

// The members every scripted reply has, from its JSON description: "status"
// (else `fallback_status`), "headers" as [[name, value]...], "body" or "json",
// and "delay_ms". False, leaving the reply half read, when a member is malformed.
template <class Reply>
bool read_stub_reply_members(const nlohmann::json& description, Reply& reply, int fallback_status = 200);
bool read_stub_headers(const nlohmann::json& description, StubHeaders& headers);

// Replies scripted per key (a path, a route): a queue taken in order, then a
// default for every later request. The owner locks.
template <class Reply>
class ReplyScripts {
 public:
  void push(const std::string& key, Reply reply) { scripts_[key].queued.push_back(std::move(reply)); }
  void set_default(const std::string& key, Reply reply) { scripts_[key].fallback = std::move(reply); }
  // The next queued reply for the key, else its default, else nothing.
  std::optional<Reply> next(const std::string& key) {
    const auto found = scripts_.find(key);
    if (found == scripts_.end()) return std::nullopt;
    auto& script = found->second;
    if (script.queued.empty()) return script.fallback;
    auto reply = std::move(script.queued.front());
    script.queued.pop_front();
    return reply;
  }
  void clear() { scripts_.clear(); }

  // A "script" control request for the key: its "replies" queued and its
  // "default" set, each read by `read` (a reply's from_json). Every reply is
  // read before any is queued; answers what could not be read, if anything.
  template <class Read>
  std::optional<std::string> script(const std::string& key, const nlohmann::json& request, Read read) {
    std::vector<Reply> queued;
    for (const auto& description : request.value("replies", nlohmann::json::array())) {
      auto reply = read(description);
      if (!reply) return "unreadable reply";
      queued.push_back(std::move(*reply));
    }
    std::optional<Reply> fallback;
    if (request.contains("default")) {
      fallback = read(request["default"]);
      if (!fallback) return "unreadable default";
    }
    for (auto& reply : queued) push(key, std::move(reply));
    if (fallback) set_default(key, std::move(*fallback));
    return std::nullopt;
  }

 private:
  struct Script {
    std::deque<Reply> queued;
    std::optional<Reply> fallback;
  };
  std::map<std::string, Script> scripts_;
};

// The frame of a stub program: refuses any argument (exit 2), keeps SIGINT,
// SIGTERM and SIGPIPE for itself before any thread starts, starts the stub,
// prints `line(stub)` as one line, serves until standard input closes or a
// stop signal comes, then stops the stub. A stub that cannot start ends it
// with 1.
bool refuse_stub_arguments(std::string_view name, int argc, char** argv);
int block_stop_signals();
void announce_stub(const std::string& line);
void serve_until_stopped(int stop_signals);

template <class Stub, class Line>
int run_stub_program(std::string_view name, int argc, char** argv, Line line) {
  if (!refuse_stub_arguments(name, argc, argv)) return 2;
  const int stop_signals = block_stop_signals();
  try {
    Stub stub;
    announce_stub(line(stub));
    serve_until_stopped(stop_signals);
    stub.stop();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(name.size()), name.data(), failure.what());
    return 1;
  }
  return 0;
}

template <class Reply>
bool read_stub_reply_members(const nlohmann::json& description, Reply& reply, int fallback_status) {
  reply.status = description.value("status", fallback_status);
  if (description.contains("json")) reply.body = description["json"].dump();
  else reply.body = description.value("body", std::string());
  if (!read_stub_headers(description, reply.headers)) return false;
  reply.delay = std::chrono::milliseconds(description.value("delay_ms", 0));
  return true;
}

}  // namespace corvane::test
