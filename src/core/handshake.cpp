/*
 * Scans the core's standard output for the handshake: one token line, one port line, then the
 * ready line. The first refusal or the ready line becomes the fixed outcome. push caps the bytes
 * taken, splits off complete lines and hands each one to take_line. finish gives a final
 * unterminated line the same treatment and otherwise refuses. scan_handshake runs push and then
 * finish over a whole text.
 */
#include "core/handshake.hpp"

#include <algorithm>

#include "text/unicode_text.hpp"
#include "text/utf8.hpp"

namespace corvane::core {
namespace {

constexpr std::string_view kTokenPrefix = "CORVANE_CONTROL_TOKEN=";
constexpr std::string_view kPortPrefix = "CORVANE_PORT=";
constexpr std::string_view kSocketPrefix = "CORVANE_SOCKET=";
constexpr std::string_view kReadyLine = "CORVANE_READY";

bool valid_token(std::string_view token) {
  if (token.size() < 32 || token.size() > 256) return false;
  return std::all_of(token.begin(), token.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
  // One leading '+' is allowed. The check after each digit keeps the value small: "65536" is
  // refused at its last digit, and "0" or "000" by the zero check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::unexpected<HandshakeRefusal> refuse(std::string reason) { return std::unexpected(std::move(reason)); }

}  // namespace

HandshakeScanner::Outcome HandshakeScanner::take_line(std::string_view line) {
  // UTF-8 is checked before trimming, and the length limit after it, so space padding does not
  // count toward the 4096 bytes.
  if (!text::is_valid_utf8(line)) return refuse("a line is not UTF-8");
  line = text::trim_unicode_space(line);
  if (line.size() > kHandshakeLineLimit) return refuse("a line is longer than 4096 bytes");
  if (line.starts_with(kTokenPrefix)) {
    const auto token = line.substr(kTokenPrefix.size());
    if (token_) return refuse("a second token line");
    if (!valid_token(token)) return refuse("the token is malformed");
    token_ = std::string(token);
    return std::nullopt;
  }
  if (line.starts_with(kPortPrefix)) {
    if (port_) return refuse("a second port line");
    const auto port = parse_port(line.substr(kPortPrefix.size()));
    if (!port) return refuse("the port is malformed");
    port_ = *port;
    return std::nullopt;
  }
  if (line.starts_with(kSocketPrefix)) return refuse("a socket line");
  if (line == kReadyLine) {
    if (!token_) return refuse("ready before a token line");
    // This platform reaches the core only through its port: a ready core without
    // one could never be hydrated nor asked to shut down.
    if (!port_) return refuse("ready before a port line");
    return HandshakeResult{*token_, *port_};
  }
  // Any other line, such as ordinary log output around the handshake, is ignored.
  return std::nullopt;
}

HandshakeScanner::Outcome HandshakeScanner::push(std::string_view bytes) {
  // A settled outcome is answered again and no more bytes are taken.
  if (outcome_) return outcome_;
  // taken_ never passes the limit, so room cannot underflow. Filling the limit exactly also counts
  // as the end: with 8000 bytes taken and 300 arriving, 193 are kept and finish runs.
  const auto room = kHandshakeByteLimit - taken_;
  const bool reaches_limit = bytes.size() >= room;
  bytes = bytes.substr(0, std::min(bytes.size(), room));
  taken_ += bytes.size();
  pending_.append(bytes);

  std::size_t line_start = 0;
  // Views into pending_ stay valid during this loop because pending_ is only erased afterwards. A
  // CR just before the newline is dropped.
  for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', line_start)) {
    auto line = std::string_view(pending_).substr(line_start, end - line_start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line_start = end + 1;
    if ((outcome_ = take_line(line))) return outcome_;
  }
  // Only the consumed lines are erased; a partial line waits for more bytes or for finish.
  pending_.erase(0, line_start);
  if (reaches_limit) outcome_ = finish();
  return outcome_;
}

std::expected<HandshakeResult, HandshakeRefusal> HandshakeScanner::finish() {
  if (outcome_) return *outcome_;
  if (!pending_.empty()) {
    // The rest is moved out and pending_ cleared, so the final line is taken once and the buffer
    // is left empty.
    const std::string last = std::move(pending_);
    pending_.clear();
    if ((outcome_ = take_line(last))) return *outcome_;
  }
  outcome_ = refuse("the output ended before the ready line");
  return *outcome_;
}

std::expected<HandshakeResult, HandshakeRefusal> scan_handshake(std::string_view output) {
  HandshakeScanner scanner;
  if (auto outcome = scanner.push(output)) return *outcome;
  return scanner.finish();
}

}  // namespace corvane::core
