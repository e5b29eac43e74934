#pragma once
// Reading one HTTP/1.1 reply of the core, fed with the bytes as they arrive: a header
// block of at most 65,536 bytes, a status from 100 to 599 (no redirects), exactly one
// Content-Length and no transfer encoding, then exactly that many body bytes.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/loopback/loopback_types.hpp"

namespace corvane::core {

inline constexpr std::size_t kMaxCoreHeaderBytes = 65536;

struct ReplyHead {
  std::uint16_t status = 0;
  std::uint64_t content_length = 0;
};

// Checks a complete header block (every line with its CR LF, without the final empty
// line). Every failure is Final.
std::expected<ReplyHead, CoreTransportError> parse_reply_head(std::string_view header_block,
                                                              std::uint64_t max_reply);

class ReplyReader {
 public:
  enum class State { NeedMore, Done, Failed };

  explicit ReplyReader(std::uint64_t max_reply);

  // Takes bytes as they arrive; answers how many were used. Bytes past the body are
  // left unused.
  std::size_t feed(std::string_view bytes);
  // The stream ended, or a read failed, before the reply was complete.
  void end_of_stream();
  void read_error();

  State state() const { return state_; }
  CoreReply& reply() { return reply_; }
  const CoreTransportError& error() const { return error_; }

 private:
  void fail(TransportClass transport_class, std::string message);
  void finish_line();

  std::uint64_t max_reply_;
  State state_ = State::NeedMore;
  bool in_body_ = false;
  std::string stored_;  // complete header lines
  std::string line_;    // the line being read
  std::uint64_t body_length_ = 0;
  CoreReply reply_;
  CoreTransportError error_;
};

// Whole reply bytes at once, followed by the end of the stream.
std::expected<CoreReply, CoreTransportError> read_reply(std::string_view bytes, std::uint64_t max_reply);

}  // namespace corvane::core
