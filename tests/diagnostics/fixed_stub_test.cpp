// The acceptance account stub, byte for byte: its two answers with their
// counters, 404 for everything else, whole requests, and silent clients.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "diagnostics/account_stub.hpp"
#include "raw_client.hpp"

namespace corvane::acceptance {
namespace {

using namespace std::chrono_literals;
using test::RawClient;

class FixedStub : public testing::Test {
 protected:
  // Each test binds a fresh loopback stub on its own port and serves the acceptance handler; a
  // bind failure stops the test before server is used.
  void SetUp() override {
    auto bound = StubServer::bind_loopback();
    ASSERT_TRUE(bound) << bound.error();
    server = std::move(*bound);
    server->start(&answer_acceptance_request);
  }
  // One connection per exchange: the stub closes after answering, so read_all returns the whole
  // reply.
  std::string exchange(std::string_view request) {
    RawClient client(server->port());
    client.send(request);
    return client.read_all();
  }
  std::unique_ptr<StubServer> server;
};

// Builds a complete POST whose Content-Length matches the body, so the stub has a whole request to
// answer.
std::string post(std::string_view target, std::string_view body = R"({"token":"t"})") {
  return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Exact bytes of the stub's 404: an empty body typed as JSON, and Connection: close.
constexpr std::string_view k404 =
    "HTTP/1.1 404 Not Found\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

TEST_F(FixedStub, LogoutIs204AndCounted) {
  // The counters are process-wide and shared with other tests, so each test compares against the
  // value read before its own request, not against zero.
  const auto before = ACCEPTANCE_LOGOUT_REQUESTS.load();
  EXPECT_EQ(exchange(post("/v1/auth/logout")),
            "HTTP/1.1 204 No Content\r\nContent-Type: application/json\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(ACCEPTANCE_LOGOUT_REQUESTS.load(), before + 1);
}

TEST_F(FixedStub, SessionIsAGoogleSessionForOneMoreDay) {
  const auto before = ACCEPTANCE_SESSION_REQUESTS.load();
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto reply = exchange(post("/v1/auth/session"));
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
  ASSERT_TRUE(reply.starts_with(head)) << reply;
  const auto body = reply.substr(reply.find("\r\n\r\n") + 4);
  // Content-Length must equal the body's real size, and the headers must appear in exactly this
  // order.
  EXPECT_EQ(reply.substr(head.size()), std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  const auto json = nlohmann::json::parse(body);
  EXPECT_EQ(body, R"({"provider":"google","email":"acceptance@localhost","expires_at":)" +
                      json["expires_at"].dump() + "}");
  // expires_at is now plus one day, with up to 5 seconds allowed for the exchange itself.
  EXPECT_GE(json["expires_at"].get<std::int64_t>(), now + 86400);
  EXPECT_LE(json["expires_at"].get<std::int64_t>(), now + 86400 + 5);
  EXPECT_EQ(ACCEPTANCE_SESSION_REQUESTS.load(), before + 1);
}

TEST_F(FixedStub, EverythingElseIs404AndCountsNothing) {
  const auto logouts = ACCEPTANCE_LOGOUT_REQUESTS.load();
  const auto sessions = ACCEPTANCE_SESSION_REQUESTS.load();
  // A query string, a longer path, an unknown route, a stub path, a GET on a served path and an
  // unparsable request all get the same 404 and leave both counters unchanged.
  for (const auto& request : {post("/v1/auth/session?x"), post("/v1/auth/sessions"), post("/v1/auth/delete"),
                              post("/__stub/requests"), std::string("GET /v1/auth/session HTTP/1.1\r\n\r\n"),
                              std::string("GARBAGE\r\n\r\n")}) {
    EXPECT_EQ(exchange(request), k404) << request;
  }
  EXPECT_EQ(ACCEPTANCE_LOGOUT_REQUESTS.load(), logouts);
  EXPECT_EQ(ACCEPTANCE_SESSION_REQUESTS.load(), sessions);
}

TEST_F(FixedStub, ABodyInALaterSegmentIsWaitedFor) {
  RawClient client(server->port());
  const std::string body = R"({"token":"late"})";
  client.send("POST /v1/auth/logout HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\n\r\n");
  // Only the headers arrive at first; after 200ms plus a 50ms read there must still be no reply,
  // which shows the stub waits for Content-Length bytes.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(client.read_all(50ms), "") << "no answer before the body";
  client.send(body);
  EXPECT_TRUE(client.read_all().starts_with("HTTP/1.1 204 No Content\r\n"));
  EXPECT_TRUE(client.closed());
}

TEST_F(FixedStub, ASilentClientIsDroppedWithoutHoldingUpOthers) {
  RawClient silent(server->port());
  EXPECT_TRUE(exchange(post("/v1/auth/logout")).starts_with("HTTP/1.1 204"));
  // The silent connection sends nothing, yet the exchange above succeeded while it was open;
  // within 20 seconds the stub must close it without a reply.
  EXPECT_EQ(silent.read_all(20s), "");
  EXPECT_TRUE(silent.closed()) << "dropped without a reply";
}

TEST_F(FixedStub, ServeAcceptanceStubStartsOnceForTheProcess) {
  auto first = serve_acceptance_stub();
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->starts_with("http://127.0.0.1:"));
  // A second call returns the same URL instead of starting another server.
  EXPECT_EQ(serve_acceptance_stub(), first);
}

}  // namespace
}  // namespace corvane::acceptance
