/*
 * Checks the HTTPS stub server with the project's own HTTPS client: queued replies coming before
 * routes, recorded requests, each way of framing a body, raw, hanging and closing replies,
 * trickled bodies, the certificate's names, and stop releasing a hung connection. Each test gets a
 * new stub whose certificate names one test DNS name. The client trusts the stub's CA through a
 * PEM bundle written into a temporary directory.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include "https_stub.hpp"
#include "net/https_client.hpp"
#include "support/temp_dir.hpp"

namespace corvane::test {
namespace {

using namespace std::chrono_literals;
using net::HttpErrorKind;
using net::HttpRequest;

class HttpsStubTest : public ::testing::Test {
 protected:
  // A new client for each call; the CA bundle is written again each time.
  net::HttpsClient client() const {
    return net::HttpsClient(net::HttpsClientSettings{write_ca_bundle(stub_.certificates(), dir_.path() / "ca.pem")});
  }
  net::HttpResult get(const std::string& path, std::chrono::milliseconds deadline = 5s) const {
    return client().send(HttpRequest{.url = stub_.origin() + path, .deadline = deadline});
  }

  TempDir dir_;
  HttpsStub stub_{std::vector<std::string>{"thumbs.corvane.test"}};
};

TEST_F(HttpsStubTest, AnswersTheQueueFirstThenTheRouteAndRecordsRequests) {
  stub_.route("GET", "/item", HttpsStubReply::text(200, "standing").with_header("X-Kind", "route"));
  stub_.push("GET", "/item", HttpsStubReply::empty(204));
  net::HttpRequest request{.url = stub_.origin() + "/item?q=1", .headers = {{"X-Corvane-Build", "20"}}};
  // The queued 204 answers the first request and is used up, so the second request falls back to
  // the standing route.
  const auto first = client().send(request);
  const auto second = client().send(request);
  const auto missing = get("/nowhere");
  ASSERT_TRUE(first && second && missing);
  EXPECT_EQ(first->status, 204);
  EXPECT_EQ(first->body, "");
  EXPECT_EQ(second->status, 200);
  EXPECT_EQ(second->body, "standing");
  // Header lookup ignores case, so X-Kind is found as 'x-kind'. An unknown path gets 404.
  EXPECT_EQ(second->header("x-kind"), "route");
  EXPECT_EQ(missing->status, 404);

  // requests_to matches the path without its query, while target keeps the query. The 404 request
  // is recorded too, which makes 3 in all.
  const auto seen = stub_.requests_to("/item");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/item?q=1");
  EXPECT_EQ(seen[0].header("x-corvane-build"), "20");
  EXPECT_EQ(stub_.requests().size(), 3u);
}

TEST_F(HttpsStubTest, FramesBodiesEachWay) {
  const std::string body(40000, 'x');
  struct Case {
    const char* path;
    HttpsStubReply reply;
    // When whole is false, the body is badly framed: the chunked stream is cut off, or
    // Content-Length is 10 bytes more than what is sent. The client then fails, but its error
    // still carries the 200 status it had already read.
    bool whole;  // the client reads the body to its end without an error
  } cases[] = {
      {"/length", HttpsStubReply::text(200, body), true},
      {"/chunked", HttpsStubReply::chunked(200, body, 1000), true},
      {"/close", HttpsStubReply::close_delimited(200, body), true},
      {"/cut", HttpsStubReply::chunked_cut(200, body, 1000), false},
      {"/short", HttpsStubReply::wrong_length(200, body, body.size() + 10), false},
  };
  for (auto& c : cases) stub_.route("GET", c.path, c.reply);
  for (const auto& c : cases) {
    const auto reply = get(c.path);
    if (c.whole) {
      ASSERT_TRUE(reply) << c.path << ": " << reply.error().text;
      EXPECT_EQ(reply->body, body) << c.path;
    } else {
      ASSERT_FALSE(reply) << c.path;
      EXPECT_EQ(reply.error().status, 200) << c.path;
    }
  }
}

TEST_F(HttpsStubTest, RawHangAndCloseReachTheClientAsSuch) {
  stub_.route("GET", "/raw", HttpsStubReply::raw("HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"));
  stub_.route("GET", "/hang", HttpsStubReply::hang());
  stub_.route("GET", "/close", HttpsStubReply::close());
  const auto raw = get("/raw");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->status, 302);
  EXPECT_EQ(raw->header("location"), "/x");
  // A 300 ms deadline ends the hang quickly, as a Timeout.
  const auto hang = get("/hang", 300ms);
  ASSERT_FALSE(hang);
  EXPECT_EQ(hang.error().kind, HttpErrorKind::Timeout);
  EXPECT_FALSE(get("/close"));
  // All three requests are recorded, including the ones never answered.
  EXPECT_EQ(stub_.requests().size(), 3u);
}

TEST_F(HttpsStubTest, TricklesTheBodyOverTime) {
  stub_.route("GET", "/slow", HttpsStubReply::text(200, std::string(40, 't')).trickle(10, 50ms));
  const auto started = std::chrono::steady_clock::now();
  const auto reply = get("/slow");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->body, std::string(40, 't'));
  // Forty bytes sent as four 10-byte pieces leave three 50 ms gaps between them, hence the 150 ms
  // lower bound.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
}

TEST_F(HttpsStubTest, ServesTheDnsNamesItWasMadeFor) {
  stub_.route("GET", "/", HttpsStubReply::text(200, "ok"));
  // An untrusting client (system CAs) refuses the stub's certificate.
  const auto untrusted = net::HttpsClient().send(HttpRequest{.url = stub_.origin() + "/"});
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, HttpErrorKind::Tls);
  // The certificate names the loopback address and what the test asked for, nothing else.
  const auto& pem = stub_.certificates().server_cert_pem;
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  ASSERT_NE(cert, nullptr);
  // X509_check_host returns 1 on a match and 0 on none; X509_check_ip_asc checks the certificate's
  // IP address entries.
  EXPECT_EQ(X509_check_host(cert, "thumbs.corvane.test", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_host(cert, "other.corvane.test", 0, 0, nullptr), 0);
  EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
  X509_free(cert);
  BIO_free(bio);
}

TEST_F(HttpsStubTest, StopReleasesAHangingConnection) {
  stub_.route("GET", "/hang", HttpsStubReply::hang());
  // The caller's 60 s deadline is far longer than the 20 s bound, so a quick join shows that
  // stop() released the connection.
  std::thread caller([this] { (void)get("/hang", 60s); });
  while (stub_.requests().empty()) std::this_thread::sleep_for(5ms);
  const auto started = std::chrono::steady_clock::now();
  stub_.stop();
  caller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "released by the stop, not the caller's 60 s";
}

}  // namespace
}  // namespace corvane::test
