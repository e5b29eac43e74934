#pragma once
// The core's start-up handshake: on standard output it names its control token
// and loopback port, then says it is ready. Nothing it prints can make the host
// read without bound: the whole handshake is at most 8193 bytes, a line at most
// 4096 bytes after trimming.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

inline constexpr std::size_t kHandshakeByteLimit = 8193;
inline constexpr std::size_t kHandshakeLineLimit = 4096;

struct HandshakeResult {
  std::string control_token;
  std::uint16_t port = 0;

  bool operator==(const HandshakeResult&) const = default;
};

// Why a handshake was refused; only for the log, the user always sees one sentence.
using HandshakeRefusal = std::string;

// Reads the output as it arrives. Once it has an outcome it takes no more bytes.
class HandshakeScanner {
 public:
  using Outcome = std::optional<std::expected<HandshakeResult, HandshakeRefusal>>;

  // Takes the next bytes of the output; everything past the byte limit looks like
  // the end of the output. Answers the outcome once there is one.
  Outcome push(std::string_view bytes);
  // The output ended (or could not be read further): the last line may end here.
  std::expected<HandshakeResult, HandshakeRefusal> finish();

 private:
  Outcome take_line(std::string_view line);

  std::string pending_;
  std::size_t taken_ = 0;
  std::optional<std::string> token_;
  std::optional<std::uint16_t> port_;
  Outcome outcome_;
};

// The whole output at once, as the scanner reads it (the output then ends).
std::expected<HandshakeResult, HandshakeRefusal> scan_handshake(std::string_view output);

}  // namespace corvane::core
