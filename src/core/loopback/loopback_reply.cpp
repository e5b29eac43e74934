/*
 * Reads one HTTP reply from the core as its bytes arrive. ReplyReader gathers header lines in
 * line_ and then in stored_. When the empty CR LF line arrives, it hands stored_ to
 * parse_reply_head, which checks the version, status, framing and size, and then copies exactly
 * Content-Length body bytes. The first failure is recorded in error_, with a transport class that
 * says whether the attempt may be repeated; end_of_stream and read_error pick that class from how
 * far reading got. read_reply drives the same reader over a buffer that is already complete.
 */
#include "core/loopback/loopback_reply.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "text/unicode_text.hpp"
#include "text/utf8.hpp"

namespace corvane::core {
namespace {

constexpr std::string_view kInterrupted = "Core response header was interrupted.";
constexpr std::string_view kOversized = "Invalid or oversized core response header.";

// Every failure found in a header block goes through here, so none of them is ever retried.
std::unexpected<CoreTransportError> final_error(std::string_view message) {
  return std::unexpected(CoreTransportError{TransportClass::Final, std::string(message)});
}

// A decimal number with an optional leading "+" that fits T.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  // Only one "+" is dropped, so "++5" fails the digit check; "+42" gives 42, while "" or "+" gives
  // nullopt, and "70000" for std::uint16_t fails in from_chars as out of range.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The cast to unsigned char keeps tolower defined for bytes above 127, which valid UTF-8 headers
// may contain.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Always yields at least one piece, and a block ending in CR LF yields a last empty piece:
// "HTTP/1.1 200 OK\r\nA: b\r\n" gives "HTTP/1.1 200 OK", "A: b" and "".
std::vector<std::string_view> split_crlf(std::string_view text) {
  std::vector<std::string_view> pieces;
  while (true) {
    const auto end = text.find("\r\n");
    if (end == std::string_view::npos) {
      pieces.push_back(text);
      return pieces;
    }
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
}

}  // namespace

std::expected<ReplyHead, CoreTransportError> parse_reply_head(std::string_view header_block,
                                                              std::uint64_t max_reply) {
  // UTF-8 is checked first because the status line is then split on Unicode spaces.
  if (!text::is_valid_utf8(header_block)) return final_error("Invalid core response header.");
  const auto pieces = split_crlf(header_block);
  // front() always exists since split_crlf returns at least one piece; any reason phrase after the
  // status is ignored.
  const auto words = text::split_unicode_space(pieces.front());
  if (words.empty() || (words[0] != "HTTP/1.0" && words[0] != "HTTP/1.1")) {
    return final_error("Invalid core HTTP version.");
  }
  const auto status = words.size() > 1 ? parse_decimal<std::uint16_t>(words[1]) : std::nullopt;
  if (!status || *status < 100 || *status > 599) return final_error("Invalid core response status.");
  if (*status >= 300 && *status <= 399) return final_error("Core redirects are refused.");

  std::optional<std::uint64_t> length;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const auto line = pieces[i];
    // Skips the empty piece that split_crlf leaves after the last CR LF.
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return final_error("Invalid core response header.");
    const auto name = line.substr(0, colon);
    // Refused in any letter case, so Content-Length stays the only framing of the body.
    if (equals_ignoring_ascii_case(name, "transfer-encoding")) return final_error("Unexpected core transfer encoding.");
    if (!equals_ignoring_ascii_case(name, "content-length")) continue;
    // A second Content-Length fails even when it repeats the same value.
    if (length) return final_error("Duplicate core response length.");
    // "Content-Length:  +12 " trims to "+12" and gives 12.
    length = parse_decimal<std::uint64_t>(text::trim_unicode_space(line.substr(colon + 1)));
    if (!length) return final_error("Invalid core response length.");
  }
  if (!length) return final_error("Core response has no bounded length.");
  // The limit is the smaller of the caller's and 64 MiB: with max_reply 1000, a length of 1001
  // fails.
  if (*length > std::min(max_reply, kMaxCoreBodyBytes)) return final_error("Core response is too large.");
  return ReplyHead{*status, *length};
}

ReplyReader::ReplyReader(std::uint64_t max_reply) : max_reply_(max_reply) {}

void ReplyReader::fail(TransportClass transport_class, std::string message) {
  state_ = State::Failed;
  error_ = {transport_class, std::move(message)};
}

// The loop stops at Done or Failed, so a caller can compare the return value with the size to find
// the bytes past the reply.
std::size_t ReplyReader::feed(std::string_view bytes) {
  std::size_t used = 0;
  while (state_ == State::NeedMore && used < bytes.size()) {
    const auto rest = bytes.substr(used);
    if (in_body_) {
      // Takes only what the body still lacks: with length 10, 4 bytes held and 20 offered, it
      // takes 6, reaches Done and leaves 14 unused.
      const auto take = static_cast<std::size_t>(
          std::min<std::uint64_t>(rest.size(), body_length_ - reply_.body.size()));
      reply_.body.append(rest.substr(0, take));
      used += take;
      if (reply_.body.size() == body_length_) state_ = State::Done;
      continue;
    }
    // In the header, a line is taken up to and including its LF; a partial line waits in line_ for
    // the next feed.
    const auto newline = rest.find('\n');
    const auto take = newline == std::string_view::npos ? rest.size() : newline + 1;
    line_.append(rest.substr(0, take));
    used += take;
    // A line that cannot fit the header limit is complete and bad, never cut short.
    if (stored_.size() + line_.size() > kMaxCoreHeaderBytes) {
      fail(TransportClass::Final, std::string(kOversized));
      break;
    }
    if (newline != std::string_view::npos) finish_line();
  }
  return used;
}

void ReplyReader::finish_line() {
  // Only reached after an LF, so this rejects a line ended by a bare LF.
  if (line_.size() < 2 || !line_.ends_with("\r\n")) {
    fail(TransportClass::Final, std::string(kOversized));
    return;
  }
  // Lines are kept with their CR LF, which is the form parse_reply_head expects.
  if (line_ != "\r\n") {
    stored_ += line_;
    line_.clear();
    return;
  }
  line_.clear();
  // stored_ never holds the final empty line, as parse_reply_head requires.
  const auto head = parse_reply_head(stored_, max_reply_);
  if (!head) {
    state_ = State::Failed;
    error_ = head.error();
    return;
  }
  reply_.status = head->status;
  body_length_ = head->content_length;
  // The reservation is bounded, because the head check has already capped the length at 64 MiB.
  reply_.body.reserve(static_cast<std::size_t>(body_length_));
  in_body_ = true;
  // An empty body is done at once, so feed leaves every following byte unused.
  if (body_length_ == 0) state_ = State::Done;
}

void ReplyReader::end_of_stream() {
  // Does nothing after Done or Failed, so the first outcome stands.
  if (state_ != State::NeedMore) return;
  if (in_body_) return fail(TransportClass::Final, "Incomplete core response.");
  // Before the first complete header line the attempt may be repeated (GET only),
  // also when part of that line arrived.
  fail(stored_.empty() ? TransportClass::Transfer : TransportClass::Final, std::string(kOversized));
}

// Same classes as end_of_stream, but with a message that the reading was interrupted.
void ReplyReader::read_error() {
  if (state_ != State::NeedMore) return;
  if (in_body_) return fail(TransportClass::Final, "Incomplete core response.");
  fail(stored_.empty() ? TransportClass::Transfer : TransportClass::Final, std::string(kInterrupted));
}

// Bytes past the body are ignored, and a reply cut short ends as end_of_stream classes it.
std::expected<CoreReply, CoreTransportError> read_reply(std::string_view bytes, std::uint64_t max_reply) {
  ReplyReader reader(max_reply);
  reader.feed(bytes);
  reader.end_of_stream();
  if (reader.state() == ReplyReader::State::Done) return std::move(reader.reply());
  return std::unexpected(reader.error());
}

}  // namespace corvane::core
