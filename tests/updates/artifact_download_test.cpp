/*
 * Runs download_artifact against an HTTPS stub whose CA bundle is written for each test. The tests
 * cover the timing of progress reports, which replies are accepted for the size the receipt
 * expects, a buffer size that cannot be reserved, and a stop token that ends a hanging transfer.
 * Each request goes to one route, /artifact, which each case routes again before it downloads.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>
#include <vector>

#include "https_stub.hpp"
#include "support/temp_dir.hpp"
#include "updates/artifact_download.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

using namespace std::chrono_literals;
using test::HttpsStubReply;

class ArtifactDownloadTest : public ::testing::Test {
 protected:
  // The request names the stub's URL, the byte count the receipt expects and a CA bundle made from
  // the stub's certificates. The bundle is written to the temporary directory on each call.
  DownloadRequest request(std::uint64_t bytes) const {
    return DownloadRequest{stub_.origin() + "/artifact", bytes, test::write_ca_bundle(stub_.certificates(), dir_.path() / "ca.pem")};
  }

  corvane::test::TempDir dir_;
  test::HttpsStub stub_;
};

TEST_F(ArtifactDownloadTest, ReportsProgressAtMostEvery80MsAndAtTheLastByte) {
  const std::string body(5000, 'b');
  stub_.route("GET", "/artifact", HttpsStubReply::text(200, body).trickle(250, 20ms));
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> reports;
  // The progress callback records when each report arrived and how many bytes it reported; the
  // stop token is empty.
  const auto bytes = download_artifact(
      request(body.size()), [&](std::uint64_t received) { reports.emplace_back(std::chrono::steady_clock::now(), received); },
      {});
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, body);
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.back().second, body.size());
  // The first report and the final report are left out of the interval check. The final report
  // comes at the last byte whenever that arrives, so it may follow the previous report sooner than
  // 80 ms.
  for (std::size_t i = 1; i + 1 < reports.size(); ++i) {
    EXPECT_GE(reports[i].first - reports[i - 1].first, 80ms) << i;
  }
}

TEST_F(ArtifactDownloadTest, RefusesWhatTheReceiptDoesNotDescribe) {
  const std::string body(1000, 'b');
  struct Case {
    const char* name;
    HttpsStubReply reply;
    std::expected<std::string, std::string> expected;
  } cases[] = {
      {"stated length", HttpsStubReply::text(200, body), body},
      {"no stated length", HttpsStubReply::close_delimited(200, body), body},
      {"chunked", HttpsStubReply::chunked(200, body, 100), body},
      {"short body passes", HttpsStubReply::close_delimited(200, body.substr(1)), body.substr(1)},
      {"206", HttpsStubReply::text(206, body), std::unexpected(std::string(texts::kNoArtifact))},
      {"302", HttpsStubReply::empty(302).with_header("Location", "/x"), std::unexpected(std::string(texts::kNoArtifact))},
      {"other stated length", HttpsStubReply::wrong_length(200, body, 999),
       std::unexpected(std::string(texts::kLengthDiffers))},
      {"one byte too many", HttpsStubReply::close_delimited(200, body + "x"),
       std::unexpected(std::string(texts::kTooLong))},
      {"closed at once", HttpsStubReply::close(), std::unexpected(std::string(texts::kDownloadNotStarted))},
      {"cut off", HttpsStubReply::wrong_length(200, body.substr(0, 10), 1000),
       std::unexpected(std::string(texts::kInterrupted))},
  };
  // Each case replaces the reply on the same route and downloads the same 1000 expected bytes.
  for (auto& c : cases) {
    stub_.route("GET", "/artifact", c.reply);
    EXPECT_EQ(download_artifact(request(body.size()), [](std::uint64_t) {}, {}), c.expected) << c.name;
  }
  // The 302 case must not be followed to its Location.
  EXPECT_TRUE(stub_.requests_to("/x").empty());
}

TEST_F(ArtifactDownloadTest, ABufferThatCannotBeReservedDoesNotStart) {
  // Far beyond memory, and beyond what a string can hold: neither ends the task unanswered.
  for (const std::uint64_t size : {std::uint64_t{1} << 46, std::numeric_limits<std::uint64_t>::max() / 2}) {
    const auto bytes = download_artifact(request(size), [](std::uint64_t) {}, {});
    EXPECT_EQ(bytes, std::unexpected(std::string(texts::kDownloadNotStarted))) << size;
  }
  // The reservation fails before any request reaches the stub.
  EXPECT_TRUE(stub_.requests().empty());
}

TEST_F(ArtifactDownloadTest, AStopEndsAHangingDownload) {
  stub_.route("GET", "/artifact", HttpsStubReply::hang());
  std::stop_source stop;
  std::thread stopper([&] {
    // The stop arrives after 200 ms; the stub never answers, so only the stop can end the
    // download.
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto bytes = download_artifact(request(10), [](std::uint64_t) {}, stop.get_token());
  stopper.join();
  EXPECT_FALSE(bytes);
  // The 20 s bound sits far above the 200 ms stop, so the check can only fail if the stop is not
  // honoured.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "ended by the stop";
}

}  // namespace
}  // namespace corvane::updates
