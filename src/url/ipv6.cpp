/*
 * Reads and writes IPv6 addresses. Ipv6Reader walks the text once, keeping a position, the index
 * of the next piece, the piece index where "::" appeared, and the eight pieces. read() stores
 * pieces of up to four hex digits, hands a dotted tail to read_ipv4_tail, and then moves the
 * pieces written after "::" to the end of the array. serialize_ipv6 prints lower-case hex and uses
 * compressed_run to pick which zeros become "::".
 */
#include "url/ipv6.hpp"

#include <optional>
#include <utility>

namespace corvane::url {
namespace {

constexpr std::string_view kInvalid = "the IPv6 address is not valid";

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Ipv6Reader {
 public:
  explicit Ipv6Reader(std::string_view text) : text_(text) {}

  std::expected<Ipv6Address, std::string_view> read() {
    if (peek() == ':') {
      // A leading colon must be part of "::", so ":1::" is refused.
      if (peek(1) != ':') return std::unexpected(kInvalid);
      pos_ += 2;
      // Raising the piece index before recording it leaves at least one zero piece inside the
      // compressed gap.
      compress_ = ++piece_;
    }
    while (!at_end()) {
      if (piece_ == 8) return std::unexpected(kInvalid);
      // A colon at the start of a piece is the second colon of "::", because the first one was
      // consumed after the previous piece. A second "::" is refused.
      if (peek() == ':') {
        if (compress_) return std::unexpected(kInvalid);
        ++pos_;
        compress_ = ++piece_;
        continue;
      }
      unsigned value = 0;
      std::size_t length = 0;
      // At most four digits are read. A fifth hex digit is then neither "." nor ":" and is refused
      // below.
      while (length < 4 && !at_end() && hex_digit(peek())) {
        value = value * 16 + *hex_digit(peek());
        ++pos_;
        ++length;
      }
      if (peek() == '.') {
        if (length == 0) return std::unexpected(kInvalid);
        // The digits are rewound so that the tail reads them again as decimal.
        pos_ -= length;
        if (!read_ipv4_tail()) return std::unexpected(kInvalid);
        // read_ipv4_tail consumes the text to its end or fails, so nothing may follow the tail.
        break;
      }
      if (peek() == ':') {
        ++pos_;
        // A single trailing colon, as in "1:", is refused.
        if (at_end()) return std::unexpected(kInvalid);
      } else if (!at_end()) {
        return std::unexpected(kInvalid);
      }
      address_[piece_++] = static_cast<std::uint16_t>(value);
    }
    if (compress_) {
      // Moves the pieces written after the "::" to the end of the array, filling the gap with
      // zeros. For "1::2" the array is {1,0,2,0,...} with the gap at index 2; the 2 swaps into
      // index 7, giving 1:0:0:0:0:0:0:2.
      std::size_t swaps = piece_ - *compress_;
      std::size_t index = 7;
      while (index != 0 && swaps > 0) {
        std::swap(address_[index], address_[*compress_ + swaps - 1]);
        --index;
        --swaps;
      }
    } else if (piece_ != 8) {
      // Without "::", all eight pieces must be present.
      return std::unexpected(kInvalid);
    }
    return address_;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  // The dotted IPv4 tail fills the last two pieces.
  bool read_ipv4_tail() {
    // The tail needs two free pieces, so at most six pieces may come before it.
    if (piece_ > 6) return false;
    int numbers_seen = 0;
    while (!at_end()) {
      if (numbers_seen > 0) {
        // Numbers must be separated by dots, and a fifth number is refused.
        if (peek() != '.' || numbers_seen >= 4) return false;
        ++pos_;
      }
      if (!is_digit(peek())) return false;
      std::optional<unsigned> part;
      while (!at_end() && is_digit(peek())) {
        const unsigned digit = static_cast<unsigned>(peek() - '0');
        if (!part) {
          part = digit;
        } else if (*part == 0) {
          // A leading zero followed by another digit, as in "01", is refused.
          return false;
        } else {
          part = *part * 10 + digit;
        }
        if (*part > 255) return false;
        ++pos_;
      }
      address_[piece_] = static_cast<std::uint16_t>(address_[piece_] * 0x100 + *part);
      ++numbers_seen;
      // The piece index moves on after the second and fourth numbers.
      if (numbers_seen == 2 || numbers_seen == 4) ++piece_;
    }
    return numbers_seen == 4;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t piece_ = 0;
  std::optional<std::size_t> compress_;
  Ipv6Address address_{};
};

// The first longest run of two or more zero pieces, if any.
std::optional<std::size_t> compressed_run(const Ipv6Address& address) {
  std::optional<std::size_t> best;
  // The run length starts at 1, so a single zero piece is never compressed. The strict > keeps the
  // first run when two runs are equally long.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < address.size();) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < address.size() && address[end] == 0) ++end;
    if (end - i > best_length) {
      best = i;
      best_length = end - i;
    }
    i = end;
  }
  return best;
}

}  // namespace

std::expected<Ipv6Address, std::string_view> parse_ipv6(std::string_view text) {
  return Ipv6Reader(text).read();
}

std::string serialize_ipv6(const Ipv6Address& address) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto compress = compressed_run(address);
  std::string out;
  bool skipping_zeros = false;
  for (std::size_t i = 0; i < address.size(); ++i) {
    // Zeros are skipped only right after the compressed run. Since that run ends at a nonzero
    // piece or at the end, skipping stops at the next piece printed.
    if (skipping_zeros && address[i] == 0) continue;
    skipping_zeros = false;
    if (compress == i) {
      // Only index 0 needs "::". Elsewhere the previous piece has already written its colon, so
      // {1,0,0,2,0,0,0,3} gives "1:0:0:2::3".
      out += i == 0 ? "::" : ":";
      skipping_zeros = true;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned nibble = (address[i] >> shift) & 0xF;
      // Leading zero nibbles are dropped, but the last nibble is always written, so a zero piece
      // prints as "0".
      if (leading && nibble == 0 && shift != 0) continue;
      leading = false;
      out += kHex[nibble];
    }
    // Every piece except the last writes a colon. A run that reaches the end therefore leaves
    // "1::" for {1,0,0,0,0,0,0,0}.
    if (i != 7) out += ':';
  }
  return out;
}

}  // namespace corvane::url
