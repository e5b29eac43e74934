// The start-up handshake as a function of what the core prints.
#include <gtest/gtest.h>

#include <string>

#include "core/handshake.hpp"

namespace corvane::core {
namespace {

// 43 characters falls inside the 32 to 256 range that the scripts below pin down.
const std::string kToken(43, 'a');
const std::string kTokenLine = "CORVANE_CONTROL_TOKEN=" + kToken + "\n";

struct Script {
  const char* name;
  std::string output;
  std::optional<HandshakeResult> expected;  // nullopt: refused
};

// Appends whole "junk\n" lines until at least `bytes` is reached; 9000 and 5000 are multiples of
// five, so those calls give exactly 1800 and 1000 lines.
std::string junk_lines(std::size_t bytes) {
  std::string out;
  while (out.size() < bytes) out += "junk\n";
  return out;
}

TEST(Handshake, ScriptsOfStandardOutput) {
  const HandshakeResult good{kToken, 8080};
  // Token and port may each appear once, in either order, and unknown lines are ignored. READY
  // ends reading even without a final newline. The token must be 32 to 256 characters with no '.'.
  // The port must be 1 to 65535, and a leading '+' is accepted. A socket line refuses. Lines are
  // trimmed of spaces and CR before the 4096 limit applies. A non-UTF-8 line before READY refuses,
  // as does reaching the byte limit first.
  const std::vector<Script> scripts = {
      {"token, port, ready", kTokenLine + "CORVANE_PORT=8080\nCORVANE_READY\n", good},
      {"port before token", "CORVANE_PORT=8080\n" + kTokenLine + "CORVANE_READY\n", good},
      {"other lines are ignored", "hello\n" + kTokenLine + "x=1\nCORVANE_PORT=8080\nCORVANE_READY\n", good},
      {"ready at the end of the output", kTokenLine + "CORVANE_PORT=8080\nCORVANE_READY", good},
      {"lines after ready are not read", kTokenLine + "CORVANE_PORT=8080\nCORVANE_READY\n\xff\xfe\n", good},
      {"ready without a token", "CORVANE_PORT=8080\nCORVANE_READY\n", std::nullopt},
      {"ready without a port", kTokenLine + "CORVANE_READY\n", std::nullopt},
      {"token of 31 characters", "CORVANE_CONTROL_TOKEN=" + std::string(31, 'a') + "\nCORVANE_PORT=1\nCORVANE_READY\n",
       std::nullopt},
      {"token of 32 characters", "CORVANE_CONTROL_TOKEN=" + std::string(32, 'a') + "\nCORVANE_PORT=1\nCORVANE_READY\n",
       HandshakeResult{std::string(32, 'a'), 1}},
      {"token of 256 characters",
       "CORVANE_CONTROL_TOKEN=" + std::string(256, 'Z') + "\nCORVANE_PORT=65535\nCORVANE_READY\n",
       HandshakeResult{std::string(256, 'Z'), 65535}},
      {"token of 257 characters",
       "CORVANE_CONTROL_TOKEN=" + std::string(257, 'a') + "\nCORVANE_PORT=1\nCORVANE_READY\n", std::nullopt},
      {"token holding a point", "CORVANE_CONTROL_TOKEN=" + std::string(40, 'a') + ".b\nCORVANE_PORT=1\nCORVANE_READY\n",
       std::nullopt},
      {"a second, equal token line", kTokenLine + kTokenLine + "CORVANE_PORT=8080\nCORVANE_READY\n", std::nullopt},
      {"port with a plus", kTokenLine + "CORVANE_PORT=+8080\nCORVANE_READY\n", good},
      {"port 0", kTokenLine + "CORVANE_PORT=0\nCORVANE_READY\n", std::nullopt},
      {"port 65536", kTokenLine + "CORVANE_PORT=65536\nCORVANE_READY\n", std::nullopt},
      {"port -1", kTokenLine + "CORVANE_PORT=-1\nCORVANE_READY\n", std::nullopt},
      {"a lone plus", kTokenLine + "CORVANE_PORT=+\nCORVANE_READY\n", std::nullopt},
      {"an empty port", kTokenLine + "CORVANE_PORT=\nCORVANE_READY\n", std::nullopt},
      {"a second port line", kTokenLine + "CORVANE_PORT=1\nCORVANE_PORT=2\nCORVANE_READY\n", std::nullopt},
      {"a socket line", kTokenLine + "CORVANE_PORT=8080\nCORVANE_SOCKET=/tmp/s\nCORVANE_READY\n", std::nullopt},
      {"ready with spaces before and a space and CR after", kTokenLine + "CORVANE_PORT=8080\n  CORVANE_READY \r\n",
       good},
      {"5000 spaces around a short line",
       kTokenLine + std::string(2500, ' ') + "CORVANE_PORT=8080" + std::string(2500, ' ') + "\nCORVANE_READY\n", good},
      {"a long line after trimming", kTokenLine + std::string(4097, 'x') + "\nCORVANE_PORT=8080\nCORVANE_READY\n",
       std::nullopt},
      {"a line that is not UTF-8", kTokenLine + "\xc3\x28\nCORVANE_PORT=8080\nCORVANE_READY\n", std::nullopt},
      {"9000 bytes of junk before ready", junk_lines(9000) + kTokenLine + "CORVANE_PORT=8080\nCORVANE_READY\n",
       std::nullopt},
      {"the output ends without ready", kTokenLine + "CORVANE_PORT=8080\n", std::nullopt},
      {"no output", "", std::nullopt},
  };
  for (const auto& script : scripts) {
    // scan_handshake takes the whole output at once; HandshakeScanner below is the piecewise form.
    const auto result = scan_handshake(script.output);
    if (script.expected) {
      // The scanner's error text is printed when a script that should pass is refused.
      ASSERT_TRUE(result.has_value()) << script.name << ": " << result.error();
      EXPECT_EQ(*result, *script.expected) << script.name;
    } else {
      EXPECT_FALSE(result.has_value()) << script.name;
    }
  }
}

// The limit counts the whole handshake: a ready line that ends exactly at byte
// 8193 counts, one that would end later is cut off.
TEST(Handshake, ByteLimitEndsTheOutput) {
  // The tail is 98 bytes: a 66-byte token line, 18 bytes of port line and 14 bytes of ready line.
  const std::string tail = kTokenLine + "CORVANE_PORT=8080\nCORVANE_READY\n";
  std::string filler;
  // The filler is made of lines of at most 100 bytes, 99 x plus a newline, so no filler line comes
  // near the 4096 limit. When one byte is left, the last line is a bare newline.
  for (auto left = kHandshakeByteLimit - tail.size(); left > 0;) {
    const auto line = std::min<std::size_t>(left, 100);
    filler += std::string(line - 1, 'x') + "\n";
    left -= line;
  }
  const std::string exact = filler + tail;
  ASSERT_EQ(exact.size(), kHandshakeByteLimit);
  EXPECT_TRUE(scan_handshake(exact).has_value());
  // One byte more cuts only the final line feed (the last line may end with the
  // output); two bytes more cut into the ready line itself.
  EXPECT_TRUE(scan_handshake("x" + exact).has_value());
  EXPECT_FALSE(scan_handshake("xx" + exact).has_value());

  // Fed in pieces, the scanner decides as soon as the limit is reached.
  HandshakeScanner scanner;
  // A 4096-character line is exactly at the line limit, not over it, and 4097 bytes is under the
  // byte limit, so there is no decision yet and the outer optional is empty.
  EXPECT_FALSE(scanner.push(std::string(4096, 'x') + "\n").has_value());
  const auto outcome = scanner.push(junk_lines(5000));
  ASSERT_TRUE(outcome.has_value());
  // The outer optional holds a decision and the inner value is empty: once 9097 bytes have arrived
  // without READY, the scanner refuses.
  EXPECT_FALSE(outcome->has_value());
}

}  // namespace
}  // namespace corvane::core
