/*
 * Reads JSON text byte by byte into Node trees and converts those trees to nlohmann::json.
 * StrictReader keeps the text, options, current offset and last error; read_document calls
 * read_value, which picks the object, array, string, literal or number reader from the next byte.
 * On a fault each reader returns false after set_error stamps the message with the offset, so
 * failures unwind straight to read_document. Arrays and objects pass a depth down and check it on
 * entry, which bounds the recursion.
 */
#include "json/strict_json.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace corvane::json {
namespace {

class StrictReader {
 public:
  StrictReader(std::string_view text, StrictOptions options) : text_(text), options_(options) {}

  // Only white space may follow the value: for "1 2" the number ends at byte 1, skipping space
  // reaches byte 2, and the text fails with trailing characters at byte 2.
  std::expected<Node, std::string> read_document() {
    Node root;
    skip_space();
    if (!read_value(root, 0)) return std::unexpected(error_);
    skip_space();
    if (pos_ != text_.size()) return fail("trailing characters after the JSON value");
    return root;
  }

 private:
  // fail suits read_document's return type; set_error returns false so nested readers can return
  // it directly. The offset is pos_ when the fault was found.
  std::unexpected<std::string> fail(std::string message) {
    set_error(std::move(message));
    return std::unexpected(error_);
  }
  bool set_error(std::string message) {
    error_ = std::move(message) + " at byte " + std::to_string(pos_);
    return false;
  }

  void skip_space() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool consume(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool consume_word(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // `open` counts the arrays and objects around the value.
  bool read_value(Node& out, std::size_t open) {
    // The depth is raised before the object or array reader checks it, so with max_depth 128 the
    // 128th nested bracket passes and the 129th fails; scalars add no level, and in "[[1]]" the
    // inner array has depth 2.
    skip_space();
    if (pos_ >= text_.size()) return set_error("unexpected end of the JSON text");
    switch (text_[pos_]) {
      case '{': return read_object(out, open + 1);
      case '[': return read_array(out, open + 1);
      case '"': {
        std::string s;
        if (!read_string(s)) return false;
        out.value = std::move(s);
        return true;
      }
      case 't':
        if (!consume_word("true")) return set_error("invalid literal");
        out.value = true;
        return true;
      case 'f':
        if (!consume_word("false")) return set_error("invalid literal");
        out.value = false;
        return true;
      case 'n':
        if (!consume_word("null")) return set_error("invalid literal");
        out.value = nullptr;
        return true;
      // Any other first byte, such as '+' or a stray ']', is tried as a number and fails there as
      // an invalid value.
      default: return read_number(out);
    }
  }

  bool check_depth(std::size_t depth) {
    if (depth <= options_.max_depth) return true;
    return set_error("the JSON text nests deeper than " + std::to_string(options_.max_depth) + " levels");
  }

  // Members stay in document order, repeated keys included; a trailing comma, as in {"a":1,},
  // loops back to read_string and fails with expected a string.
  bool read_object(Node& out, std::size_t depth) {
    if (!check_depth(depth)) return false;
    ++pos_;  // '{'
    Members members;
    skip_space();
    if (!consume('}')) {
      while (true) {
        skip_space();
        Member member;
        if (!read_string(member.key)) return false;
        skip_space();
        if (!consume(':')) return set_error("expected ':'");
        if (!read_value(member.value, depth)) return false;
        members.push_back(std::move(member));
        skip_space();
        if (consume(',')) continue;
        if (consume('}')) break;
        return set_error("expected ',' or '}'");
      }
    }
    out.value = std::move(members);
    return true;
  }

  // The element is added before it is read so read_value fills it in place; in "[1,]" the ']'
  // reaches read_number and fails as an invalid value.
  bool read_array(Node& out, std::size_t depth) {
    if (!check_depth(depth)) return false;
    ++pos_;  // '['
    Items items;
    skip_space();
    if (!consume(']')) {
      while (true) {
        items.emplace_back();
        if (!read_value(items.back(), depth)) return false;
        skip_space();
        if (consume(',')) continue;
        if (consume(']')) break;
        return set_error("expected ',' or ']'");
      }
    }
    out.value = std::move(items);
    return true;
  }

  // Takes exactly four hex digits of either case, most significant first: "00e9" gives 0xE9. The
  // length check first keeps the loop inside the text.
  bool read_hex4(std::uint32_t& unit) {
    if (pos_ + 4 > text_.size()) return set_error("truncated \\u escape");
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      unit <<= 4;
      if (c >= '0' && c <= '9') unit |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return set_error("invalid \\u escape");
    }
    return true;
  }

  // Encodes a code point in one to four bytes: 0xE9 becomes 0xC3 0xA9. read_string passes at most
  // 0x10FFFF and never a lone surrogate.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Copies one UTF-8 sequence starting at pos_, refusing malformed ones.
  bool copy_utf8(std::string& out) {
    // Leads C0 and C1 could only start overlong two-byte forms, and leads above F4 only points
    // past 0x10FFFF, so both are refused.
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    int length = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
    else return set_error("invalid UTF-8");
    if (pos_ + length > text_.size()) return set_error("invalid UTF-8");
    // 0x7F >> length keeps the lead's payload bits; for E2 82 AC cp goes 0x2, 0x82, 0x20AC, which
    // clears min 0x800 and is copied unchanged rather than re-encoded.
    std::uint32_t cp = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const auto c = static_cast<unsigned char>(text_[pos_ + i]);
      if ((c & 0xC0) != 0x80) return set_error("invalid UTF-8");
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return set_error("invalid UTF-8");
    out.append(text_.substr(pos_, length));
    pos_ += length;
    return true;
  }

  bool read_string(std::string& out) {
    if (!consume('"')) return set_error("expected a string");
    while (true) {
      if (pos_ >= text_.size()) return set_error("unterminated string");
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return true;
      }
      // Raw bytes below 0x20 must be escaped; bytes from 0x80 go to copy_utf8, which moves pos_
      // itself, hence the continue before ++pos_.
      if (c < 0x20) return set_error("control character in a string");
      if (c >= 0x80) {
        if (!copy_utf8(out)) return false;
        continue;
      }
      ++pos_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (pos_ >= text_.size()) return set_error("unterminated string");
      const char escape = text_[pos_++];
      switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t unit = 0;
          if (!read_hex4(unit)) return false;
          if (unit >= 0xDC00 && unit <= 0xDFFF) return set_error("unpaired surrogate");
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!consume('\\') || !consume('u') || !read_hex4(low) || low < 0xDC00 || low > 0xDFFF) {
              return set_error("unpaired surrogate");
            }
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(out, unit);
          break;
        }
        default: return set_error("invalid escape");
      }
    }
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Scans an optional minus, a lone 0 or a digit run, an optional fraction and exponent; "01"
  // reads just 0, leaving the '1' to fail the caller's next check.
  bool read_number(Node& out) {
    const std::size_t start = pos_;
    const bool negative = consume('-');
    if (pos_ >= text_.size() || !is_digit(text_[pos_])) return set_error("invalid value");
    if (text_[pos_] == '0') {
      ++pos_;
    } else {
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    bool integral = true;
    bool negative_exponent = false;
    if (consume('.')) {
      integral = false;
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) return set_error("invalid number");
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (consume('-')) negative_exponent = true;
      else consume('+');
      if (pos_ >= text_.size() || !is_digit(text_[pos_])) return set_error("invalid number");
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // A negative integer goes to int64, any other to uint64; one that overflows, like
    // 18446744073709551616, falls through to the double parse.
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          out.value = value;
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          out.value = value;
          return true;
        }
      }
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    // An out-of-range report with a negative exponent is taken as too small, giving a zero of the
    // number's sign, e.g. -1e-400 gives -0.0; otherwise the number is too large.
    if (result.ec == std::errc::result_out_of_range) {
      if (negative_exponent) {
        out.value = negative ? -0.0 : 0.0;
        return true;
      }
      if (!options_.keep_overflow) return set_error("number out of range");
      const double infinity = std::numeric_limits<double>::infinity();
      out.value = negative ? -infinity : infinity;
      return true;
    }
    if (result.ec != std::errc() || result.ptr != last) return set_error("invalid number");
    out.value = value;
    return true;
  }

  // The reader holds only a view, so the caller's text must outlive it; parse_strict uses it
  // within one call.
  std::string_view text_;
  StrictOptions options_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

bool Node::is_number() const {
  return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<std::uint64_t>(value) ||
         std::holds_alternative<double>(value);
}

std::expected<Node, std::string> parse_strict(std::string_view text, StrictOptions options) {
  return StrictReader(text, options).read_document();
}

// nlohmann::json objects store keys sorted and assigning by key overwrites, so the last of
// repeated keys wins; recursion follows the tree's depth.
nlohmann::json to_json(const Node& node) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Items>) {
          auto array = nlohmann::json::array();
          for (const auto& item : v) array.push_back(to_json(item));
          return array;
        } else if constexpr (std::is_same_v<T, Members>) {
          auto object = nlohmann::json::object();
          for (const auto& member : v) object[member.key] = to_json(member.value);
          return object;
        } else if constexpr (std::is_same_v<T, double>) {
          // Infinite doubles, which the reader makes only under keep_overflow, become null.
          return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
        } else {
          return nlohmann::json(v);
        }
      },
      node.value);
}

// Integers above 2^53 may lose precision: 9007199254740993 becomes 9007199254740992.
std::optional<double> number_value(const Node& node) {
  if (const auto* i = std::get_if<std::int64_t>(&node.value)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&node.value)) return static_cast<double>(*u);
  if (const auto* d = std::get_if<double>(&node.value)) return *d;
  return std::nullopt;
}

}  // namespace corvane::json
