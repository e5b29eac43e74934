/*
 * Runs news_thumbnail end to end against a local HTTPS server. A link must be on the thumbnail
 * allow list, use https without credentials and resolve only to public addresses. Its answer must
 * be a 200 with an image Content-Type, stay within a body cap and a deadline, and decode. The
 * result is a base64 PNG data URL, or a fixed sentence saying what went wrong. The fixture builds
 * an ImageFetcher with a fake resolver, an address rule that admits loopback, and a CA bundle made
 * from the server's own certificates. block_on drives each call to completion.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <chrono>
#include <map>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "async/async_runtime.hpp"
#include "crypto/base64.hpp"
#include "desktop/image_codecs.hpp"
#include "desktop/news_thumbnail.hpp"
#include "desktop/thumbnail_allow_list.hpp"
#include "https_stub.hpp"
#include "net/address_policy.hpp"
#include "support/image_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace corvane::thumbnails {
namespace {

namespace ip = boost::asio::ip;
using test::HttpsStubReply;

// The tests compare error text exactly, so any change to the fetcher's wording has to be made here
// too.
const char* const kNotImage = "That link is not an image.";
const char* const kTooLarge = "The image is too large.";
const char* const kUnreadable = "The image host's answer could not be read.";

// A 4×3 solid PNG that stays under every limit and inside the thumbnail box. An answer width of 4
// therefore shows that it went through unscaled.
std::string small_png() {
  test::PngSpec spec;
  spec.width = 4;
  spec.height = 3;
  spec.rows = test::solid(4, 3, {200, 100, 50});
  return test::make_png(spec);
}

// The image host is the HTTPS stand-in under public-looking names: a fake resolver
// maps them to loopback and a policy made for the test treats 127.0.0.1 alone as
// public. Pinning, TLS and the limits run as in the program.
class NewsThumbnail : public ::testing::Test {
 protected:
  // The server is given both host names so its certificates cover them. dir_ and stub_ are
  // declared before fetcher_, so both exist before the body uses them.
  NewsThumbnail() : stub_(std::vector<std::string>{"img.example.test", "mixed.example.test"}) {
    ImageFetchSettings settings;
    settings.resolve = [](const std::string& host, std::uint16_t) -> std::expected<std::vector<ip::address>, std::string> {
      // One host resolves to loopback alone. The mixed host yields one public and one private
      // address, which shows that a single non-public address refuses the whole host. Every other
      // name fails to resolve.
      if (host == "img.example.test") return std::vector<ip::address>{ip::make_address("127.0.0.1")};
      if (host == "mixed.example.test")
        return std::vector<ip::address>{ip::make_address("93.184.216.34"), ip::make_address("10.0.0.5")};
      return std::unexpected(std::string("unknown"));
    };
    settings.non_public = [](const ip::address& address) {
      // Everything non-public is still refused, except the one loopback address the server listens
      // on.
      return address != ip::make_address("127.0.0.1") && net::is_non_public_address(address);
    };
    // Only the server's own certificates are trusted, so TLS verification runs for real against
    // it.
    settings.ca_file = test::write_ca_bundle(stub_.certificates(), dir_.path() / "ca.pem").string();
    // fetcher_ is optional so that it can be built in the body, after the settings are filled in.
    fetcher_.emplace(settings);
  }

  std::string link(const std::string& path, const std::string& host = "img.example.test") const {
    // The server's port is chosen at run time, so every link carries an explicit port.
    return "https://" + host + ":" + std::to_string(stub_.port()) + path;
  }
  // Lists the link as a news answer would.
  std::string listed(const std::string& text) {
    // Normalises the text as the fetcher will before listing it. value() throws if normalising
    // fails, which fails the test. The text is returned unchanged so a call can be wrapped inline.
    thumbnail_allow_list().add({normalize_image_url(text).value()});
    return text;
  }
  std::expected<std::string, std::string> thumbnail(const std::string& text) {
    return block_on(runtime_, news_thumbnail(runtime_, *fetcher_, text));
  }
  // Turns success into "an image", so success and each refusal compare as one string.
  std::string refusal(const std::string& text) {
    auto answer = thumbnail(text);
    return answer ? "an image" : answer.error();
  }

  test::TempDir dir_;
  test::HttpsStub stub_;
  std::optional<ImageFetcher> fetcher_;
  AsyncRuntime runtime_{2, 4};
};

TEST_F(NewsThumbnail, OnlyListedHttpsLinksWithoutCredentialsFromPublicAddresses) {
  stub_.route("GET", "/a.png", HttpsStubReply::text(200, small_png(), "image/png"));

  EXPECT_EQ(refusal(link("/a.png")), "Only story images from the news feed are fetched.");
  EXPECT_TRUE(stub_.requests().empty()) << "a link never listed is never fetched";

  const std::string plain = "http://img.example.test:" + std::to_string(stub_.port()) + "/a.png";
  // Listing the http link shows that the scheme check is separate from the list check.
  listed(plain);
  EXPECT_EQ(refusal(plain), "Only https images are fetched.");
  // Whitespace around the link is trimmed before it is judged.
  auto answer = thumbnail("  " + link("/a.png") + " ");
  ASSERT_TRUE(answer.has_value()) << answer.error();
  ASSERT_TRUE(answer->starts_with("data:image/png;base64,"));
  // "data:image/png;base64," is 22 characters long, so substr(22) leaves the base64 payload.
  const auto png = crypto::base64_decode(answer->substr(22));
  ASSERT_TRUE(png.has_value());
  auto image = decode_png(*png);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 4u);
  const auto request = stub_.requests_to("/a.png").at(0);
  EXPECT_EQ(request.header("Accept"), "image/*");
  EXPECT_FALSE(request.header("User-Agent").has_value());
  EXPECT_FALSE(request.header("Accept-Encoding").has_value());

  const std::string with_credentials = "https://u:p@img.example.test:" + std::to_string(stub_.port()) + "/a.png";
  EXPECT_EQ(refusal(listed(with_credentials)), "Image links with credentials are refused.");
  // Refused although one of the mixed host's addresses is public.
  EXPECT_EQ(refusal(listed(link("/a.png", "mixed.example.test"))), "Images are only fetched from public addresses.");
  EXPECT_EQ(refusal(listed(link("/a.png", "nowhere.example.test"))), "The image host could not be resolved.");
  // The credential, mixed-host and unresolved cases are all refused before any request, so the
  // earlier fetch stays the only request for the path.
  EXPECT_EQ(stub_.requests_to("/a.png").size(), 1u);
}

TEST_F(NewsThumbnail, StatusAndTypeAreJudgedBeforeTheBody) {
  // The 301's Location is never followed, so the target path gets no request. Statuses 300 to 399
  // are all treated the same way.
  stub_.route("GET", "/moved.png", HttpsStubReply::empty(301).with_header("Location", link("/target.png")));
  stub_.route("GET", "/target.png", HttpsStubReply::text(200, small_png(), "image/png"));
  EXPECT_EQ(refusal(listed(link("/moved.png"))), "The image link answered with a redirect, which is not followed.");
  EXPECT_TRUE(stub_.requests_to("/target.png").empty());
  for (int status : {300, 304, 307, 399}) {
    stub_.push("GET", "/moved.png", HttpsStubReply::empty(status));
    EXPECT_EQ(refusal(link("/moved.png")), "The image link answered with a redirect, which is not followed.") << status;
  }
  stub_.route("GET", "/gone.png", HttpsStubReply::text(404, "no", "text/plain"));
  EXPECT_EQ(refusal(listed(link("/gone.png"))), "The image host answered HTTP 404.");

  const std::string body = small_png();
  const std::string head_without_type =
      "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  // A raw reply written byte for byte carries no Content-Type at all. It is refused like a
  // non-image type.
  stub_.route("GET", "/typed.png", HttpsStubReply::raw(head_without_type + body));
  EXPECT_EQ(refusal(listed(link("/typed.png"))), kNotImage) << "missing";
  // Matching ignores case, parameters and surrounding spaces. It still rejects SVG in any case, an
  // empty value and a control character.
  const std::map<std::string, std::string> types = {
      {"", kNotImage}, {"text/html", kNotImage}, {"image/svg+xml", kNotImage}, {"IMAGE/SVG", kNotImage},
      {"IMAGE/JPEG; q=1", "an image"}, {" image/png ", "an image"}, {"image/png\x01", kNotImage}};
  for (const auto& [type, expected] : types) {
    stub_.push("GET", "/typed.png", HttpsStubReply::text(200, body, type));
    EXPECT_EQ(refusal(link("/typed.png")), expected) << "type \"" << type << "\"";
  }
  stub_.push("GET", "/typed.png",
             HttpsStubReply::text(200, body, "image/png").with_header("Content-Type", "image/png"));
  EXPECT_EQ(refusal(link("/typed.png")), kNotImage) << "a repeated Content-Type is unreadable";
}

TEST_F(NewsThumbnail, BodyCap) {
  std::string exact = small_png();
  exact.resize(524'288, '\0');  // trailing bytes after the image's end are never read by the decoder
  stub_.route("GET", "/big.png", HttpsStubReply::text(200, exact, "image/png"));
  EXPECT_EQ(refusal(listed(link("/big.png"))), "an image") << "exactly the cap";

  // The cap is 524,288 bytes and is inclusive. One byte over is refused in each case: a stated
  // Content-Length, a body ended by the connection closing, and a chunked body.
  stub_.push("GET", "/big.png", HttpsStubReply::wrong_length(200, small_png(), 524'289).with_header("Content-Type", "image/png"));
  EXPECT_EQ(refusal(link("/big.png")), kTooLarge) << "stated one byte over";
  stub_.push("GET", "/big.png",
             HttpsStubReply::close_delimited(200, exact + "x").with_header("Content-Type", "image/png"));
  EXPECT_EQ(refusal(link("/big.png")), kTooLarge) << "unstated, cut once past the cap";
  stub_.push("GET", "/big.png", HttpsStubReply::chunked(200, exact + "x").with_header("Content-Type", "image/png"));
  EXPECT_EQ(refusal(link("/big.png")), kTooLarge) << "chunked, cut once past the cap";

  stub_.push("GET", "/big.png", HttpsStubReply::text(200, "", "image/png"));
  // An empty body passes the transfer checks and is refused by the decoder instead.
  EXPECT_EQ(refusal(link("/big.png")), "That link is not a supported image.") << "an empty body";
}

// A port on loopback with nothing listening on it.
std::uint16_t closed_port() {
  // Binds port 0 so the system picks a free port, then returns its number. The acceptor is closed
  // on return, so nothing is left listening on the port.
  boost::asio::io_context io;
  ip::tcp::acceptor acceptor(io, ip::tcp::endpoint(ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// What goes wrong on the way answers the page with a sentence, never libcurl's words.
TEST_F(NewsThumbnail, TransferFailuresAnswerSentences) {
  const std::string png = small_png();
  // The stated length is 100 bytes past the body, so the transfer ends short.
  stub_.route("GET", "/partial.png", HttpsStubReply::wrong_length(200, png, png.size() + 100).with_header("Content-Type", "image/png"));
  stub_.route("GET", "/long-header.png",
              HttpsStubReply::text(200, png, "image/png").with_header("X-Padding", std::string(300'000, 'a')));
  stub_.route("GET", "/nothing.png", HttpsStubReply::close());
  stub_.route("GET", "/garbage.png", HttpsStubReply::raw("not an HTTP answer\r\n\r\n"));
  stub_.route("GET", "/a.png", HttpsStubReply::text(200, png, "image/png"));
  ImageFetchSettings system_trust;  // the stand-in's certificate is not in the system's bundle
  system_trust.resolve = [](const std::string&, std::uint16_t) -> std::expected<std::vector<ip::address>, std::string> {
    return std::vector<ip::address>{ip::make_address("127.0.0.1")};
  };
  // No address counts as non-public here, so only certificate trust can fail.
  system_trust.non_public = [](const ip::address&) { return false; };
  const ImageFetcher untrusting(system_trust);

  struct Row {
    const char* name;
    std::string link;
    const ImageFetcher* fetcher;
    const char* answer;
  };
  const std::vector<Row> rows = {
      {"a body shorter than its stated length", link("/partial.png"), &*fetcher_, kUnreadable},
      {"a header line over libcurl's bound", link("/long-header.png"), &*fetcher_, kTooLarge},
      {"a connection closed without an answer", link("/nothing.png"), &*fetcher_, kUnreadable},
      {"an answer that is not HTTP", link("/garbage.png"), &*fetcher_, kUnreadable},
      {"a certificate the system does not trust", link("/a.png"), &untrusting,
       "The image host's certificate could not be verified."},
      {"nothing listening", "https://img.example.test:" + std::to_string(closed_port()) + "/a.png", &*fetcher_,
       "The image host could not be reached."},
  };
  for (const auto& row : rows) {
    // Each link is listed first, so the list check never answers in place of the transfer error.
    // The fetcher differs per row, which is why the thumbnail helper is not used.
    listed(row.link);
    const auto answer = block_on(runtime_, news_thumbnail(runtime_, *row.fetcher, row.link));
    ASSERT_FALSE(answer.has_value()) << row.name;
    EXPECT_EQ(answer.error(), row.answer) << row.name;
  }
}

// The one row that takes real time: a body trickled past the 8-second deadline.
TEST_F(NewsThumbnail, SlowBodyEndsWithTheClientsTextWithoutTheLink) {
  // The body is trickled slowly enough to run past the 8-second deadline.
  stub_.route("GET", "/slow.png",
              HttpsStubReply::text(200, small_png(), "image/png").trickle(1, std::chrono::milliseconds(400)));
  const auto started = std::chrono::steady_clock::now();
  // The query carries a token so that the check below can show the sentence holds no part of the
  // link.
  const std::string text = refusal(listed(link("/slow.png?token=secret")));
  EXPECT_EQ(text, "The image did not arrive within 8 seconds.");
  EXPECT_EQ(text.find("example"), std::string::npos);
  // The 12-second bound shows that the deadline covers the whole transfer. A timer reset on each
  // read would never fire while bytes keep arriving.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(12));
}

}  // namespace
}  // namespace corvane::thumbnails
