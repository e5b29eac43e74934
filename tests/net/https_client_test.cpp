#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "net/https_client.hpp"
#include "support/temp_dir.hpp"
#include "tls_test_server.hpp"

namespace corvane::net {
namespace {

using namespace std::chrono_literals;
using test::ScriptedAnswer;

constexpr const char* kRemoteName = "corvane-remote.test";  // reserved: never resolves

std::string answer(std::string status_line, std::string extra_head, std::string body) {
  return "HTTP/1.1 " + status_line + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra_head +
         "Connection: close\r\n\r\n" + body;
}

// A TLS server whose certificate the client trusts through an injected CA bundle.
class HttpsClientTest : public ::testing::Test {
 protected:
  HttpsClientTest()
      : certificates_(corvane::test::make_test_certificates({kRemoteName})),
        server_(certificates_, [this](const test::ReceivedRequest& request) { return script(request); }),
        bundle_(corvane::test::write_ca_bundle(certificates_, dir_.path() / "ca.pem")) {}

  virtual ScriptedAnswer script(const test::ReceivedRequest& request) {
    if (request.target == "/redirect") {
      return {answer("302 Found", "Location: https://127.0.0.1:" + port() + "/elsewhere\r\n", "moved"), 0ms};
    }
    if (request.target == "/slow") return {answer("200 OK", "", "late"), 30s};
    if (request.target == "/big-declared") return {answer("200 OK", "", std::string(5000, 'b')), 0ms};
    if (request.target == "/big-streamed") {
      return {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(200000, 's'), 0ms};
    }
    if (request.target == "/big-head") {
      return {answer("200 OK", "X-Filler: " + std::string(3000, 'h') + "\r\n", "small"), 0ms};
    }
    return {answer("200 OK", "X-Seen-Method: " + request.method + "\r\n", "hello " + request.body), 0ms};
  }

  std::string port() const { return std::to_string(server_.port()); }
  std::string local(const std::string& path) const { return "https://127.0.0.1:" + port() + path; }

  HttpsClient trusting_client() const { return HttpsClient(HttpsClientSettings{bundle_}); }

  corvane::test::TempDir dir_;
  corvane::test::TestCertificates certificates_;
  test::TlsTestServer server_;
  std::filesystem::path bundle_;
};

TEST_F(HttpsClientTest, SendsTheRequestAndReadsTheWholeAnswer) {
  HttpRequest request{.method = "POST",
                      .url = local("/echo"),
                      .headers = {{"Content-Type", "application/json"}, {"X-Trace", "a\tb"}},
                      .body = std::string(R"({"k":1})")};
  const auto reply = trusting_client().send(request);
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, R"(hello {"k":1})");
  EXPECT_EQ(reply->header("x-seen-method"), "POST");
  const auto seen = server_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].head.find("\r\nContent-Type: application/json"), std::string::npos);
  EXPECT_EQ(seen[0].head.find("Expect:"), std::string::npos);
}

TEST_F(HttpsClientTest, NeverFollowsARedirect) {
  const auto reply = trusting_client().send({.url = local("/redirect")});
  ASSERT_TRUE(reply) << reply.error().text;
  EXPECT_EQ(reply->status, 302);
  EXPECT_EQ(reply->body, "moved");
  EXPECT_EQ(reply->header("Location"), local("/elsewhere"));
  ASSERT_EQ(server_.requests().size(), 1u) << "the redirect target was requested";
}

TEST_F(HttpsClientTest, TheDeadlineCoversTheWholeExchange) {
  const auto start = std::chrono::steady_clock::now();
  const auto reply = trusting_client().send({.url = local("/slow"), .deadline = 300ms});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, HttpErrorKind::Timeout) << reply.error().text;
  EXPECT_LT(took, 15s) << "ended at its deadline, not when the answer came";
}

TEST_F(HttpsClientTest, AStopEndsAWaitingRequest) {
  std::stop_source stop;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  const auto start = std::chrono::steady_clock::now();
  const auto reply = trusting_client().send({.url = local("/slow")}, stop.get_token());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, HttpErrorKind::Cancelled) << reply.error().text;
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "ended by the stop, not by the answer";
}

TEST_F(HttpsClientTest, AnswersLargerThanTheBoundAreRefused) {
  struct Case {
    std::string path;
    std::size_t body_limit;
    std::size_t head_limit;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"/big-declared", 5000, 4096, true},      // exactly the bound
      {"/big-declared", 4999, 4096, false},     // refused on its Content-Length
      {"/big-streamed", 200000, 4096, true},    // no length, exactly the bound
      {"/big-streamed", 199999, 4096, false},   // cut off while reading
      {"/big-head", 100, 4096, true},
      {"/big-head", 100, 1000, false},          // the head has its own bound
  };
  for (const auto& c : cases) {
    const auto reply =
        trusting_client().send({.url = local(c.path), .body_limit = c.body_limit, .head_limit = c.head_limit});
    const std::string why = c.path + " body " + std::to_string(c.body_limit) + " head " + std::to_string(c.head_limit);
    if (c.fits) {
      EXPECT_TRUE(reply) << why << ": " << reply.error().text;
      continue;
    }
    ASSERT_FALSE(reply) << why;
    EXPECT_EQ(reply.error().kind, HttpErrorKind::TooLarge) << why << ": " << reply.error().text;
    EXPECT_EQ(reply.error().status, 200) << why;
  }
}

TEST_F(HttpsClientTest, RefusesLineBreaksAndBadNamesBeforeSendingAnything) {
  struct Case {
    HttpRequest request;
    std::string text;  // empty: any refusal text
  };
  const std::vector<Case> cases = {
      {{.url = local("/"), .headers = {{"X-Token", "a\r\nX-Injected: 1"}}}, "invalid request header value"},
      {{.url = local("/"), .headers = {{"X-Token", "a\nb"}}}, "invalid request header value"},
      {{.url = local("/"), .headers = {{"X-Token", "a\rb"}}}, "invalid request header value"},
      {{.url = local("/"), .headers = {{"X-Token", std::string("a\0b", 3)}}}, "invalid request header value"},
      {{.url = local("/"), .headers = {{"X-Token", "a\x7F"}}}, "invalid request header value"},
      {{.url = local("/"), .headers = {{"X-Bad: name", "v"}}}, "invalid request header name"},
      {{.url = local("/"), .headers = {{"", "v"}}}, "invalid request header name"},
      {{.url = local("/x\r\nX-Injected: 1")}, ""},
      {{.method = "GET /other", .url = local("/")}, ""},
      {{.method = "get", .url = local("/")}, ""},
      {{.url = "http://example.com/"}, ""},  // plain http only to loopback
      {{.url = "http://localhost:1/"}, ""},
      {{.url = "https://user:pass@127.0.0.1:1/"}, ""},
      {{.url = "ftp://127.0.0.1/"}, ""},
      {{.url = "file:///etc/passwd"}, ""},
      {{.url = "not a url"}, ""},
  };
  for (const auto& c : cases) {
    const auto reply = trusting_client().send(c.request);
    ASSERT_FALSE(reply) << c.request.url;
    EXPECT_EQ(reply.error().kind, HttpErrorKind::InvalidRequest) << c.request.url << ": " << reply.error().text;
    if (!c.text.empty()) {
      EXPECT_EQ(reply.error().text, c.text);
    }
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpsClientTest, RefusesPeersItCannotVerify) {
  const auto stranger = corvane::test::make_test_certificates({"other.test"});
  const auto other_bundle = corvane::test::write_ca_bundle(stranger, dir_.path() / "other-ca.pem");
  struct Case {
    std::string why;
    HttpsClient client;
    std::string url;
  };
  const std::vector<Case> cases = {
      {"a CA the client does not trust", HttpsClient(HttpsClientSettings{other_bundle}), local("/")},
      {"the system's CA bundle", HttpsClient(), local("/")},
      {"a name the certificate does not hold", trusting_client(), "https://localhost:" + port() + "/"},
  };
  for (const auto& c : cases) {
    const auto reply = c.client.send({.url = c.url, .deadline = 5s});
    ASSERT_FALSE(reply) << c.why;
    EXPECT_EQ(reply.error().kind, HttpErrorKind::Tls) << c.why << ": " << reply.error().text;
  }
  EXPECT_TRUE(server_.requests().empty()) << "a request went to an unverified peer";
}

// Sets the proxy variables libcurl would read by itself, for one test.
class ProxyVariables {
 public:
  explicit ProxyVariables(const std::string& proxy) {
    for (const char* name : kNames) ::setenv(name, proxy.c_str(), 1);
  }
  ~ProxyVariables() {
    for (const char* name : kNames) ::unsetenv(name);
  }

 private:
  static constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"};
};

TEST_F(HttpsClientTest, NeverGoesThroughAProxy) {
  test::ConnectProxy proxy(server_.port());
  ProxyVariables variables("http://127.0.0.1:" + std::to_string(proxy.port()));

  const auto local_reply = trusting_client().send({.url = local("/"), .deadline = 5s});
  ASSERT_TRUE(local_reply) << local_reply.error().text;

  // Through the proxy this name would reach the server; directly it does not resolve.
  const std::string remote = std::string("https://") + kRemoteName + ":" + port() + "/revoke?access_token=s3cr3t";
  const auto remote_reply = trusting_client().send({.url = remote, .deadline = 5s});
  ASSERT_FALSE(remote_reply);
  EXPECT_EQ(remote_reply.error().kind, HttpErrorKind::Unreachable) << remote_reply.error().text;
  EXPECT_EQ(remote_reply.error().text.find(kRemoteName), std::string::npos) << "the text quotes the address";
  EXPECT_TRUE(proxy.connect_lines().empty());
}

TEST(LoopbackAddress, OnlyLoopbackAddressesWrittenAsSuch) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://127.0.0.1:8443/", true}, {"http://127.8.9.10/", true},  {"https://[::1]:8443/", true},
      {"https://localhost/", false},     {"https://128.0.0.1/", false}, {"https://[::2]/", false},
      {"https://example.com/", false},
  };
  for (const auto& [text, loopback] : cases) {
    const auto target = url::parse(text);
    ASSERT_TRUE(target) << text;
    EXPECT_EQ(is_loopback_address(*target), loopback) << text;
  }
}

}  // namespace
}  // namespace corvane::net
