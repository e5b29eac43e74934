/*
 * Checks read_reply and ReplyReader against whole replies, replies split into pieces, and replies
 * cut short by a read error. Each refusal is expected to carry a class and a message, and the
 * class is the thing under test. Transfer appears only while nothing past the status line has been
 * fed. Final appears once a full status line has arrived, or for any reply that was read and
 * refused. The table test runs every row through read_reply. The other two tests drive a
 * ReplyReader one feed at a time.
 */
#include "core/loopback/loopback_reply.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::core {
namespace {

constexpr auto Final = TransportClass::Final;
constexpr auto Transfer = TransportClass::Transfer;

// A reply whose header block, final empty line included, is exactly `size` bytes.
std::string reply_with_header_block_of(std::size_t size) {
  // The prefix is 43 bytes and the suffix 4, so size must be at least 47; for 65536 the padding is
  // 65489 'p's. The trailing "ok" is the 2-byte body that matches the Content-Length.
  const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Pad: ";
  const std::string end = "\r\n\r\n";
  return start + std::string(size - start.size() - end.size(), 'p') + end + "ok";
}

// One table case: the raw reply, the max_reply limit passed to read_reply, and the expected
// outcome.
struct Row {
  const char* name;
  std::string raw;
  std::uint64_t max_reply;
  // Either a status and body, or an error.
  std::uint16_t status;
  std::string body;
  CoreTransportError error;
};

TEST(LoopbackReply, ReadsOrRefusesEachReply) {
  // Twice the global body cap, so that in most rows only kMaxCoreBodyBytes can limit the length,
  // not max_reply.
  const std::uint64_t big = kMaxCoreBodyBytes * 2;
  const std::vector<Row> rows = {
      {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", big, 200, "ok", {}},
      {"HTTP/1.0 and no reason", "HTTP/1.0 404\r\ncontent-length: 0\r\n\r\n", big, 404, "", {}},
      {"plus sign on status and length", "HTTP/1.1 +200 OK\r\nContent-Length: +12\r\n\r\nhello world!", big, 200,
       "hello world!", {}},
      {"Unicode space in status line", "HTTP/1.1\xc2\xa0" "201\r\nContent-Length:\t3 \r\n\r\nabc", big, 201, "abc", {}},
      {"extra bytes after the body are ignored", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", big, 200,
       "ok", {}},
      {"other headers ignored", "HTTP/1.1 200 OK\r\nX: a:b\r\nContent-Length: 1\r\nY:\r\n\r\n!", big, 200, "!", {}},
      {"header block of exactly 65536 bytes", reply_with_header_block_of(65536), big, 200, "ok", {}},
      {"length equal to max_reply", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 3, 200, "abc", {}},
      {"204 without a length", "HTTP/1.1 204 No Content\r\n\r\n", big, 0, "",
       {Final, "Core response has no bounded length."}},
      {"HTTP/2", "HTTP/2 200\r\nContent-Length: 0\r\n\r\n", big, 0, "", {Final, "Invalid core HTTP version."}},
      {"empty status line", "\r\n", big, 0, "", {Final, "Invalid core HTTP version."}},
      {"302", "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", big, 0, "", {Final, "Core redirects are refused."}},
      {"99", "HTTP/1.1 99 X\r\nContent-Length: 0\r\n\r\n", big, 0, "", {Final, "Invalid core response status."}},
      {"600", "HTTP/1.1 600 X\r\nContent-Length: 0\r\n\r\n", big, 0, "", {Final, "Invalid core response status."}},
      {"no status", "HTTP/1.1\r\nContent-Length: 0\r\n\r\n", big, 0, "", {Final, "Invalid core response status."}},
      {"status beyond 16 bits", "HTTP/1.1 65736\r\nContent-Length: 0\r\n\r\n", big, 0, "",
       {Final, "Invalid core response status."}},
      {"space before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\nok", big, 0, "",
       {Final, "Core response has no bounded length."}},
      {"two equal lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok", big, 0, "",
       {Final, "Duplicate core response length."}},
      {"transfer encoding with a length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: identity\r\n\r\nok",
       big, 0, "", {Final, "Unexpected core transfer encoding."}},
      {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\nok", big, 0, "",
       {Final, "Invalid core response length."}},
      {"length beyond 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\n", big, 0, "",
       {Final, "Invalid core response length."}},
      {"header without colon", "HTTP/1.1 200 OK\r\nBroken\r\nContent-Length: 0\r\n\r\n", big, 0, "",
       {Final, "Invalid core response header."}},
      {"header not UTF-8", "HTTP/1.1 200 OK\r\nX: \xff\r\nContent-Length: 0\r\n\r\n", big, 0, "",
       {Final, "Invalid core response header."}},
      {"line ended by LF alone", "HTTP/1.1 200 OK\nContent-Length: 0\r\n\r\n", big, 0, "",
       {Final, "Invalid or oversized core response header."}},
      {"later line ended by LF alone", "HTTP/1.1 200 OK\r\nContent-Length: 0\n\r\n", big, 0, "",
       {Final, "Invalid or oversized core response header."}},
      {"header block of 65537 bytes", reply_with_header_block_of(65537), big, 0, "",
       {Final, "Invalid or oversized core response header."}},
      {"length above max_reply", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd", 3, 0, "",
       {Final, "Core response is too large."}},
      {"length above 64 MiB", "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n", big, 0, "",
       {Final, "Core response is too large."}},
      {"short body", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", big, 0, "",
       {Final, "Incomplete core response."}},
      {"nothing at all", "", big, 0, "", {Transfer, "Invalid or oversized core response header."}},
      {"part of the status line", "HTTP/1.1 2", big, 0, "", {Transfer, "Invalid or oversized core response header."}},
      {"ends after the status line", "HTTP/1.1 200 OK\r\n", big, 0, "",
       {Final, "Invalid or oversized core response header."}},
      {"ends inside a later line", "HTTP/1.1 200 OK\r\nContent-Le", big, 0, "",
       {Final, "Invalid or oversized core response header."}},
  };
  for (const auto& row : rows) {
    // Tags any failing expectation with the row name, since the loop itself gives no clue which
    // row failed.
    SCOPED_TRACE(row.name);
    const auto result = read_reply(row.raw, row.max_reply);
    if (row.status != 0) {
      // ASSERT stops this test at the first row that fails to parse and prints the reader's
      // message.
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result->status, row.status);
      EXPECT_EQ(result->body, row.body);
    } else {
      // For refused rows only the error is compared; the status and body fields of the row are
      // unused.
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), row.error);
    }
  }
}

// Every chunk size from 1 byte up to the whole reply must give the same body.
TEST(LoopbackReply, SameResultWhateverTheChunking) {
  const std::string raw = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
  // chunk == raw.size() feeds the whole reply in one call; smaller values split it inside the
  // status line, the headers and the body.
  for (std::size_t chunk = 1; chunk <= raw.size(); ++chunk) {
    ReplyReader reader(1024);
    // Feeding stops as soon as the reader leaves NeedMore, so the last chunk may hold more than
    // the reader needs.
    for (std::size_t at = 0; at < raw.size() && reader.state() == ReplyReader::State::NeedMore; at += chunk) {
      reader.feed(std::string_view(raw).substr(at, chunk));
    }
    ASSERT_EQ(reader.state(), ReplyReader::State::Done) << chunk;
    EXPECT_EQ(reader.reply().body, "hello");
  }
}

// A read error before a full status line is Transfer. Once the status line is complete it becomes
// Final. Once the headers are done it is reported as an incomplete body.
TEST(LoopbackReply, ReadErrorIsRepeatableOnlyBeforeTheFirstHeaderLine) {
  struct Case {
    std::string before_error;
    CoreTransportError error;
  };
  for (const auto& c : std::vector<Case>{
           {"", {Transfer, "Core response header was interrupted."}},
           {"HTTP/1.1 20", {Transfer, "Core response header was interrupted."}},
           {"HTTP/1.1 200 OK\r\n", {Final, "Core response header was interrupted."}},
           {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na", {Final, "Incomplete core response."}},
       }) {
    ReplyReader reader(1024);
    // An empty feed is the case of a connection that fails before any byte arrives.
    reader.feed(c.before_error);
    reader.read_error();
    ASSERT_EQ(reader.state(), ReplyReader::State::Failed);
    EXPECT_EQ(reader.error(), c.error) << c.before_error;
  }
}

}  // namespace
}  // namespace corvane::core
