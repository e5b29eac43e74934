#include "core/loopback/loopback_client.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include "platform/unique_fd.hpp"
#include "support/sealed_runtime.hpp"
#include "support/standin_core.hpp"
#include "support/temp_dir.hpp"

namespace corvane::core {
namespace {

namespace asio = boost::asio;
using nlohmann::json;
using Result = std::expected<CoreReply, std::string>;

const json kRecord = {{"default", {{"record", true}}}};

// A bad URL throws instead of returning an error, so a typo in a test fails before any request is
// made.
url::Url loopback_url(const std::string& text) {
  auto parsed = url::parse(text);
  if (!parsed) throw std::runtime_error("bad test URL " + text);
  return *parsed;
}

LoopbackRequest make_request(const CoreConnection& connection, std::string method, const std::string& target,
                             std::optional<json> body = std::nullopt,
                             std::chrono::nanoseconds deadline = std::chrono::seconds(20)) {
  // The URL's port is taken from the connection, so the two agree unless a test changes one of
  // them. Fields run deadline, method, URL, connection, body and max_reply.
  return LoopbackRequest{deadline, std::move(method),
                         loopback_url("http://127.0.0.1:" + std::to_string(connection.port) + target), connection,
                         std::move(body), kMaxCoreBodyBytes};
}

// Runs the exchanges on one io_context driven by `threads` threads.
std::vector<Result> send_all(std::vector<LoopbackRequest> requests, int threads = 1) {
  // co_spawn with use_future only queues each coroutine; nothing runs until io.run below.
  asio::io_context io;
  std::vector<std::future<Result>> futures;
  for (auto& request : requests) {
    futures.push_back(asio::co_spawn(io, send_core_request(std::move(request)), asio::use_future));
  }
  std::vector<std::thread> workers;
  // threads - 1 workers plus this thread run the same io_context; each run call returns once all
  // queued exchanges have finished.
  for (int i = 1; i < threads; ++i) workers.emplace_back([&] { io.run(); });
  io.run();
  for (auto& worker : workers) worker.join();
  std::vector<Result> results;
  // get() is called in request order, so results[i] answers requests[i]; an exception thrown
  // inside an exchange is rethrown here.
  for (auto& future : futures) results.push_back(future.get());
  return results;
}

Result send(LoopbackRequest request) { return std::move(send_all({std::move(request)}).front()); }

// A listener of the test process itself: an impostor on the port the host dials.
struct Impostor {
  UniqueFd fd;
  std::uint16_t port = 0;

  // Binding loopback port 0 lets the kernel choose a free port, which getsockname reads back. The
  // listener is then made non-blocking so drain can stop when nothing is queued.
  Impostor() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd.get(), 64);
    socklen_t length = sizeof address;
    ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    ::fcntl(fd.get(), F_SETFL, O_NONBLOCK);
  }

  // Accepts whatever connected and answers how many connections and bytes arrived.
  std::pair<int, std::size_t> drain() const {
    int connections = 0;
    std::size_t bytes = 0;
    while (true) {
      // On the non-blocking listener accept4 fails as soon as the queue is empty, which is what
      // ends the loop.
      UniqueFd accepted(::accept4(fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!accepted) return {connections, bytes};
      ++connections;
      char buffer[4096];
      // recv with MSG_DONTWAIT stops at the first would-block or close, so only bytes that have
      // already arrived are counted.
      ssize_t n = 0;
      while ((n = ::recv(accepted.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0) bytes += static_cast<std::size_t>(n);
    }
  }
};

TEST(LoopbackClient, SendsExactlyTheSevenHeadLinesAndReadsTheReply) {
  test::StandinCore core(test::with_scenario(kRecord));
  const auto& c = core.connection();
  const auto results = send_all({make_request(c, "GET", "/health"),
                                 make_request(c, "POST", "/chat/jobs?stream=1&x=%20", json{{"text", "hi"}}),
                                 make_request(c, "DELETE", "/nowhere", json::object())});
  ASSERT_TRUE(results[0]) << results[0].error();
  EXPECT_EQ(results[0]->status, 200);
  EXPECT_EQ(json::parse(results[0]->body),
            (json{{"body", nullptr}, {"method", "GET"}, {"ok", true}, {"op", "health.get"}, {"path", "/health"}, {"query", ""}}));
  ASSERT_TRUE(results[1]) << results[1].error();
  // The query reaches the core as written, with %20 left encoded.
  EXPECT_EQ(json::parse(results[1]->body)["query"], "stream=1&x=%20");
  EXPECT_EQ(json::parse(results[1]->body)["body"], (json{{"text", "hi"}}));
  ASSERT_TRUE(results[2]) << results[2].error();
  EXPECT_EQ(results[2]->status, 404);
  // A 404 is still a successful exchange: a non-2xx status is returned as a reply, not as an
  // error.
  EXPECT_EQ(results[2]->body, R"({"detail":"not found"})");

  const auto port = std::to_string(c.port);
  // The expected head is the request line, then Host, Connection: close, the bearer token,
  // Content-Type and Content-Length in that order, then a blank line: seven lines, with
  // Content-Length sent even when it is 0.
  const auto head = [&](const std::string& request_line, std::size_t length) {
    return request_line + "\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\nAuthorization: Bearer " +
           c.control_token + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) +
           "\r\n\r\n";
  };
  // The three exchanges ran at once; match the records by their request line.
  std::map<std::string, json> by_line;
  for (const auto& record : core.recorded_requests()) {
    const std::string recorded_head = record["head"];
    by_line[recorded_head.substr(0, recorded_head.find("\r\n"))] = record;
  }
  ASSERT_EQ(by_line.size(), 3u);
  EXPECT_EQ(by_line["GET /health HTTP/1.1"]["head"], head("GET /health HTTP/1.1", 0));
  EXPECT_EQ(by_line["GET /health HTTP/1.1"]["body"], "");
  const std::string post_line = "POST /chat/jobs?stream=1&x=%20 HTTP/1.1";
  // {"text":"hi"} serializes to 13 bytes; the empty object in the DELETE is 2.
  EXPECT_EQ(by_line[post_line]["head"], head(post_line, 13));
  EXPECT_EQ(by_line[post_line]["body"], R"({"text":"hi"})");
  EXPECT_EQ(by_line["DELETE /nowhere HTTP/1.1"]["head"], head("DELETE /nowhere HTTP/1.1", 2));
}

TEST(LoopbackClient, WrongTokenIsAnsweredUnauthorized) {
  test::StandinCore core;
  auto connection = core.connection();
  // 43 x is a well-formed token, so it passes local checks and is sent, and the core refuses it
  // with 401. Malformed tokens are refused locally in the next test.
  connection.control_token = std::string(43, 'x');
  const auto result = send(make_request(connection, "GET", "/health"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, 401);
  EXPECT_EQ(result->body, R"({"detail":"unauthorized"})");
}

TEST(LoopbackClient, InvalidRequestsNeverConnect) {
  test::StandinCore core;
  // The connection is pointed at this listener, so any connection attempt by an invalid request
  // would show up in drain.
  const Impostor listener;
  auto base = core.connection();
  base.port = listener.port;
  const auto at = [&](const std::string& rest) { return "http://" + rest; };
  const auto port = std::to_string(listener.port);
  struct Case {
    const char* name;
    std::string url;
    std::string method;
    std::string token;
    std::optional<std::uint16_t> connection_port;
    Case(const char* n, std::string u, std::string m = "GET", std::string t = "",
         std::optional<std::uint16_t> p = std::nullopt)
        : name(n), url(std::move(u)), method(std::move(m)), token(std::move(t)), connection_port(p) {}
  };
  const std::vector<Case> cases = {
      {"host named localhost", at("localhost:" + port + "/health")},
      {"user name", at("user@127.0.0.1:" + port + "/health")},
      {"password", at(":pw@127.0.0.1:" + port + "/health")},
      {"fragment", at("127.0.0.1:" + port + "/health#top")},
      {"empty fragment", at("127.0.0.1:" + port + "/health#")},
      {"https", "https://127.0.0.1:" + port + "/health"},
      {"IPv6 loopback", at("[::1]:" + port + "/health")},
      {"no explicit port", at("127.0.0.1/health")},
      {"other port than the connection's", at("127.0.0.1:" + std::to_string(listener.port + 1) + "/health")},
      {"port 0", at("127.0.0.1:0/health"), "GET", "", 0},
      {"method in lower case", at("127.0.0.1:" + port + "/health"), "get"},
      {"method outside the four", at("127.0.0.1:" + port + "/health"), "PATCH"},
      {"token of 31 characters", at("127.0.0.1:" + port + "/health"), "GET", std::string(31, 'a')},
      {"token of 257 characters", at("127.0.0.1:" + port + "/health"), "GET", std::string(257, 'a')},
      {"token holding a full stop", at("127.0.0.1:" + port + "/health"), "GET", std::string(40, 'a') + "."},
  };
  std::vector<LoopbackRequest> requests;
  for (const auto& c : cases) {
    auto connection = base;
    // An empty token field in a case means the real token is kept.
    if (!c.token.empty()) connection.control_token = c.token;
    if (c.connection_port) connection.port = *c.connection_port;
    requests.push_back(LoopbackRequest{std::chrono::seconds(5), c.method, loopback_url(c.url), connection,
                                       std::nullopt, kMaxCoreBodyBytes});
  }
  const auto results = send_all(std::move(requests));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_FALSE(results[i]);
    EXPECT_EQ(results[i].error(), "Invalid trusted core request.");
  }
  // Zero connections reached the listener, so every refusal happened before connect.
  EXPECT_EQ(listener.drain().first, 0);

  // The boundaries themselves pass: tokens of 32 and 256 characters.
  for (const std::size_t length : {32u, 256u}) {
    auto connection = core.connection();
    connection.control_token = std::string(length, '-');
    const auto result = send(make_request(connection, "GET", "/health"));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, 401);
  }
}

TEST(LoopbackClient, MalformedRepliesThroughTheStandIn) {
  test::StandinCore core;
  const auto& c = core.connection();
  struct Case {
    json directive;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{{"raw_reply", "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"}}, "Core redirects are refused."},
      {{{"raw_reply", "HTTP/1.1 204 No Content\r\n\r\n"}}, "Core response has no bounded length."},
      {{{"raw_reply", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}}, "Incomplete core response."},
      {{{"raw_reply", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\na"}},
       "Unexpected core transfer encoding."},
      {{{"raw_reply_base64", "SFRUUC8xLjEgMjAwIE9LDQpYOiD/DQpDb250ZW50LUxlbmd0aDogMA0KDQo="}},
       "Invalid core response header."},
  };
  std::vector<LoopbackRequest> requests;
  for (const auto& c2 : cases) requests.push_back(make_request(c, "POST", "/flags", json{{"__standin", c2.directive}}));
  const auto results = send_all(std::move(requests));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].message);
    ASSERT_FALSE(results[i]);
    EXPECT_EQ(results[i].error(), cases[i].message);
  }
  // A reply above the caller's limit.
  auto limited = make_request(c, "GET", "/health");
  // The health reply is larger than 10 bytes, so the caller's limit refuses it.
  limited.max_reply = 10;
  EXPECT_EQ(send(std::move(limited)).error(), "Core response is too large.");
}

TEST(LoopbackClient, RefusedConnectionsAreRetriedForEveryMethod) {
  test::StandinCore core(test::with_scenario(json{{"default", {{"listen_delay_ms", 50}, {"record", true}}}}));
  const auto result = send(make_request(core.connection(), "POST", "/flags", json{{"a", 1}}));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(core.recorded_requests().size(), 1u);
}

TEST(LoopbackClient, BrokenTransfersAreRetriedOnlyForGet) {
  struct Case {
    const char* name;
    json scenario;
    std::string method;
    std::size_t attempts;
  };
  // When a connection breaks after the request went out, a GET is tried six times in all and a
  // POST only once.
  const std::vector<Case> cases = {
      {"closed after the head, GET", {{"close_after_head", true}}, "GET", 6},
      {"closed after the head, POST", {{"close_after_head", true}}, "POST", 1},
      {"closed inside the status line, GET", {{"close_in_status_line", true}}, "GET", 6},
      {"closed inside the status line, POST", {{"close_in_status_line", true}}, "POST", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scenario = c.scenario;
    scenario["record"] = true;
    test::StandinCore core(test::with_scenario(json{{"default", scenario}}));
    const auto result = send(make_request(core.connection(), c.method, c.method == "GET" ? "/health" : "/flags",
                                          c.method == "GET" ? std::nullopt : std::optional<json>(json::object())));
    ASSERT_FALSE(result);
    if (c.method == "GET") {
      // Once the GET retries are used up, the last failure is reported as a header error; the POST
      // message is not checked.
      EXPECT_EQ(result.error(), "Invalid or oversized core response header.");
    }
    EXPECT_EQ(core.recorded_requests().size(), c.attempts);
  }
}

TEST(LoopbackClient, DeadlineCoversAttemptsAndBackOff) {
  // A port that stays refused ends after six attempts, or at the deadline when the
  // back-off (at least 150 ms in all) does not fit in it.
  test::StandinCore core;
  const Impostor closed;
  auto refused = core.connection();
  {
    // The probe stays open for this block, so the port remains bound and nothing else can start
    // listening on it.
    UniqueFd probe(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&address), &length);
    refused.port = ntohs(address.sin_port);  // bound, never listening: refused
    // With the default 20-second deadline, all six attempts fail and the connect error is
    // reported. With 100 ms, the at least 150 ms of back-off cannot fit, so the deadline error
    // comes first.
    EXPECT_EQ(send(make_request(refused, "GET", "/health")).error(), "Could not connect to the core.");
    EXPECT_EQ(send(make_request(refused, "POST", "/flags", std::nullopt, std::chrono::milliseconds(100))).error(),
              "The core request exceeded its deadline.");
  }

  // With the reply trickled at 200 ms, the exchange cannot finish inside 300 ms, so the single
  // deadline covering the whole exchange fires.
  test::StandinCore stalled(test::with_scenario(json{{"default", {{"trickle_ms", 200}}}}));
  EXPECT_EQ(send(make_request(stalled.connection(), "GET", "/health", std::nullopt, std::chrono::milliseconds(300)))
                .error(),
            "The core request exceeded its deadline.");
  // A deadline too large to add means no deadline.
  const auto unbounded = send(make_request(core.connection(), "GET", "/health", std::nullopt,
                                           std::chrono::nanoseconds::max()));
  // Adding nanoseconds::max to the current time cannot be represented, so this request runs with
  // no deadline and succeeds.
  EXPECT_TRUE(unbounded) << unbounded.error();
}

TEST(LoopbackClient, ForeignListenerGetsNoBytes) {
  test::StandinCore core;
  const Impostor impostor;
  auto connection = core.connection();
  connection.port = impostor.port;
  // The impostor is not owned by the core process: one connection arrives but zero bytes do, so
  // the check runs before the head, the token or the secret body is written.
  const auto result = send(make_request(connection, "POST", "/runtime/config", json{{"secret", "s3cret"}}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "The connected listener is not the expected core; credentials were withheld.");
  const auto [connections, bytes] = impostor.drain();
  EXPECT_EQ(connections, 1);
  EXPECT_EQ(bytes, 0u);

  test::StandinCore forked(test::with_scenario(json{{"default", {{"child_listener", true}}}}));
  EXPECT_EQ(send(make_request(forked.connection(), "GET", "/health")).error(),
            "The connected listener is not the expected core; credentials were withheld.");
}

TEST(LoopbackClient, CoreExitEndsAFailingProofAtOnce) {
  test::StandinCore core;
  const Impostor impostor;
  auto connection = core.connection();
  connection.port = impostor.port;
  const auto started = std::chrono::steady_clock::now();
  // After 100 ms the core is killed and left as a zombie; the proof then stops waiting at once
  // instead of running all of its waits.
  std::thread killer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    core.kill_and_leave_zombie();
  });
  const auto result = send(make_request(connection, "GET", "/health"));
  killer.join();
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result.error(), "The connected listener is not the expected core; credentials were withheld.");
  // A proof that ran its course would take at least 100 waits of 10 ms.
  EXPECT_LT(elapsed, std::chrono::milliseconds(900));
  // After the exit, even a request to the core's own port reports the process as unavailable, not
  // as a connect failure.
  EXPECT_EQ(send(make_request(core.connection(), "GET", "/health")).error(), "The expected core process is unavailable.");
}

TEST(LoopbackClient, WrongStartTimeIsUnavailable) {
  test::StandinCore core;
  auto connection = core.connection();
  // Same pid, start time off by one: the connection names the process by pid and creation time
  // together, so the mismatch means unavailable.
  connection.creation_time += 1;
  EXPECT_EQ(send(make_request(connection, "GET", "/health")).error(), "The expected core process is unavailable.");
}

TEST(LoopbackClient, ConnectionsWaitingForAcceptPassTheProof) {
  // Accepts are delayed per the scenario's 200 and 300 ms values, so the 100 connections sit
  // queued. All 100 requests over four threads must still pass the proof.
  test::StandinCore core(test::with_scenario(json{{"default", {{"accept_delay_ms", json::array({200, 300})}}}}));
  std::vector<LoopbackRequest> requests;
  for (int i = 0; i < 100; ++i) requests.push_back(make_request(core.connection(), "GET", "/health"));
  const auto results = send_all(std::move(requests), 4);
  for (const auto& result : results) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->status, 200);
  }
}

TEST(LoopbackClient, ShutdownIsAnsweredAndEndsTheCore) {
  test::StandinCore core;
  const auto result = send(make_request(core.connection(), "POST", "/shutdown"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->body, R"({"ok":true})");
  // wait_for_exit returns a wait status; /shutdown must end the core with a normal exit and code
  // 0.
  const int status = core.wait_for_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LoopbackClient, BodiesThatCannotBeSentAreRefused) {
  test::StandinCore core;
  // A string holding the single byte 0xff is not valid UTF-8, so the body cannot be serialized and
  // the request is refused before sending.
  EXPECT_EQ(send(make_request(core.connection(), "POST", "/flags", json(std::string("\xff")))).error(),
            "Invalid core request body.");
}

TEST(StandIn, RecordsOnlyWhenAskedAndPrivately) {
  {
    test::StandinCore plain;
    ASSERT_TRUE(send(make_request(plain.connection(), "POST", "/runtime/config", json{{"set", json::array()}})));
    for (const auto& entry : std::filesystem::directory_iterator(plain.data_dir() / "standin")) {
      EXPECT_EQ(entry.path().filename(), "launch-count");
    }
  }
  test::StandinCore recorded(test::with_scenario(kRecord));
  const json config = {{"set", json::array({{{"scope", "llm"}, {"values", {{"KEY", "v"}}}}})}};
  const auto reply = send(make_request(recorded.connection(), "POST", "/runtime/config", config));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, R"({"ok":true})");
  for (const auto* name : {"launches.jsonl", "requests.jsonl", "runtime-config.jsonl"}) {
    SCOPED_TRACE(name);
    const auto status = std::filesystem::status(recorded.data_dir() / "standin" / name);
    // Each record file is readable and writable by its owner only, 0600.
    EXPECT_EQ(status.permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  std::ifstream launches(recorded.data_dir() / "standin/launches.jsonl");
  std::string line;
  std::getline(launches, line);
  const auto launch = json::parse(line);
  EXPECT_EQ(launch["argv"][1], "--launch-id");
  EXPECT_EQ(launch["argv"][2], recorded.connection().launch_id);
  EXPECT_EQ(launch["pid"], recorded.pid());
  EXPECT_EQ(launch["environment"]["CORVANE_DATA_DIR"], recorded.data_dir().string());
  std::ifstream configs(recorded.data_dir() / "standin/runtime-config.jsonl");
  std::getline(configs, line);
  EXPECT_EQ(json::parse(line)["body"], config);
}

TEST(StandIn, ServesCannedAnswerFiles) {
  test::TempDir temp;
  const auto runtime = temp.path() / "runtime";
  // The built runtime is copied so the answer file is added to a private runtime tree.
  test::copy_built_runtime(runtime);
  // An answers/<op>.json file replaces that op's reply; other ops keep the echo answer.
  test::write_file(runtime / "corvaned/answers/health.get.json", R"({"status":"canned"})");
  test::StandinOptions options;
  options.executable = runtime / "corvaned/corvaned";
  test::StandinCore core(options);
  const auto reply = send(make_request(core.connection(), "GET", "/health"));
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->body, R"({"status":"canned"})");
  const auto other = send(make_request(core.connection(), "GET", "/diagnostics"));
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(json::parse(other->body)["op"], "diagnostics.get");
}

TEST(StandIn, ServesCompiledInAnswersAndTheVariantsAScenarioNames) {
  // The answers map an op to one variant name or to a list of names served in turn.
  const json scenario = {{"default",
                          {{"answers",
                            {{"brokers.syncStatus", {"running", "complete"}},
                             {"planning.compute", "refused"},
                             {"ipo.list", "no-such-variant"}}}}}};
  test::StandinCore core(test::with_scenario(scenario));
  const auto& c = core.connection();
  const auto ask = [&](std::string method, const std::string& target, std::optional<json> body = std::nullopt) {
    auto reply = send(make_request(c, std::move(method), target, std::move(body)));
    if (!reply) throw std::runtime_error(reply.error());
    return std::pair{reply->status, json::parse(reply->body)};
  };

  const auto [state_status, state] = ask("GET", "/state");
  EXPECT_EQ(state_status, 200);
  EXPECT_EQ(state["version"], "0.2.18");
  EXPECT_TRUE(state["llm"].is_object());

  // A polled op answers its list in turn, then repeats the last.
  EXPECT_EQ(ask("GET", "/portfolio/connections/sync").second["status"], "running");
  EXPECT_EQ(ask("GET", "/portfolio/connections/sync").second["status"], "complete");
  EXPECT_EQ(ask("GET", "/portfolio/connections/sync").second["status"], "complete");

  const auto [refused_status, refused] = ask("POST", "/planning", json::object());
  EXPECT_EQ(refused_status, 400);
  EXPECT_EQ(refused["error_code"], "missing_param");

  // A named variant that does not exist yields a 500 whose detail gives op.variant.
  const auto [missing_status, missing] = ask("GET", "/ipo/list");
  EXPECT_EQ(missing_status, 500);
  EXPECT_EQ(missing["detail"], "the stand-in has no answer named ipo.list.no-such-variant");

  // A request body can choose a variant for itself.
  const auto stale = ask("POST", "/news/gather", json{{"__standin", {{"answers", {{"news.gather", "stale"}}}}}});
  EXPECT_EQ(stale.second["freshness"], "stale");
  EXPECT_EQ(ask("POST", "/news/gather", json::object()).second["freshness"], "fresh");
}

TEST(StandIn, ChoosesAVariantByTheRequestsMembers) {
  // Each rule key is member=value pairs joined by '&', and "*" catches requests that no key names;
  // a value is a variant or a list of variants.
  const json scenario = {{"default",
                          {{"answers",
                            {{"research.state",
                              {{"subject=TCS", "tcs"},
                               {"subject=INFY", {"infy", "invalidated"}},
                               {"detail=cursor&subject=TCS", "cursor"},
                               {"*", "empty"}}},
                             {"research.open", {{"subject=NEW CO", "missing"}}}}}}}};
  test::StandinCore core(test::with_scenario(scenario));
  const auto& c = core.connection();
  const auto ask = [&](std::string method, const std::string& target, std::optional<json> body = std::nullopt) {
    auto reply = send(make_request(c, std::move(method), target, std::move(body)));
    if (!reply) throw std::runtime_error(reply.error());
    return json::parse(reply->body);
  };

  EXPECT_EQ(ask("GET", "/research/state?subject=TCS")["dossier"]["subject"], "TCS");
  // The most specific rule wins, whatever the order of the query.
  const auto cursor = ask("GET", "/research/state?detail=cursor&subject=TCS")["dossier"];
  EXPECT_EQ(cursor["stage_cursor"], "financials");
  EXPECT_FALSE(cursor.contains("subject"));
  // Each rule keeps its own sequence.
  EXPECT_EQ(ask("GET", "/research/state?subject=INFY")["dossier"]["status"], "complete");
  EXPECT_EQ(ask("GET", "/research/state?subject=%49NFY")["dossier"]["status"], "invalidated");
  EXPECT_EQ(ask("GET", "/research/state?subject=INFY")["dossier"]["status"], "invalidated");
  // "*" answers the requests no rule names; without it, the op's own answer does.
  EXPECT_EQ(ask("GET", "/research/state?subject=HDFC")["dossiers"], json::array());
  EXPECT_EQ(ask("GET", "/research/state")["dossiers"], json::array());
  // A top-level text of the body counts as a member too.
  EXPECT_EQ(ask("POST", "/research/open", json{{"subject", "NEW CO"}})["detail"],
            "the stand-in has no answer named research.open.missing");
  // No rule matches this subject and research.open has no "*" key, so the op's own answer is
  // served.
  EXPECT_EQ(ask("POST", "/research/open", json{{"subject", "OLD CO"}})["subject"], "HDFCBANK");
}

}  // namespace
}  // namespace corvane::core
