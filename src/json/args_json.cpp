#include "json/args_json.hpp"

#include <charconv>
#include <cstdint>

namespace corvane::commands {
namespace {

constexpr int kMaxDepth = 128;

class ArgsReader {
 public:
  explicit ArgsReader(std::string_view text) : text_(text) {}

  std::expected<ParsedArgs, std::string> read_object_of_args() {
    skip_space();
    if (!consume('{')) return fail("the arguments are not a JSON object");
    ParsedArgs args;
    skip_space();
    if (!consume('}')) {
      while (true) {
        skip_space();
        std::string key;
        if (!read_string(key)) return error();
        skip_space();
        if (!consume(':')) return fail("expected ':'");
        ArgValue arg;
        repeated_ = false;
        overflow_ = false;
        if (!read_value(arg.value, 1)) return error();
        arg.has_repeated_key = repeated_;
        arg.has_overflow = overflow_;
        args.insert_or_assign(std::move(key), std::move(arg));
        skip_space();
        if (consume(',')) continue;
        if (consume('}')) break;
        return fail("expected ',' or '}'");
      }
    }
    skip_space();
    if (pos_ != text_.size()) return fail("trailing characters after the argument object");
    return args;
  }

 private:
  std::unexpected<std::string> fail(std::string message) {
    error_ = std::move(message) + " at byte " + std::to_string(pos_);
    return std::unexpected(error_);
  }
  std::unexpected<std::string> error() const { return std::unexpected(error_); }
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

  bool read_value(nlohmann::json& out, int depth) {
    if (depth > kMaxDepth) return set_error("arguments nest too deeply");
    skip_space();
    if (pos_ >= text_.size()) return set_error("unexpected end of the arguments");
    switch (text_[pos_]) {
      case '{': return read_object(out, depth);
      case '[': return read_array(out, depth);
      case '"': {
        std::string s;
        if (!read_string(s)) return false;
        out = std::move(s);
        return true;
      }
      case 't':
        if (!consume_word("true")) return set_error("invalid literal");
        out = true;
        return true;
      case 'f':
        if (!consume_word("false")) return set_error("invalid literal");
        out = false;
        return true;
      case 'n':
        if (!consume_word("null")) return set_error("invalid literal");
        out = nullptr;
        return true;
      default: return read_number(out);
    }
  }

  bool read_object(nlohmann::json& out, int depth) {
    ++pos_;  // '{'
    out = nlohmann::json::object();
    skip_space();
    if (consume('}')) return true;
    while (true) {
      skip_space();
      std::string key;
      if (!read_string(key)) return false;
      skip_space();
      if (!consume(':')) return set_error("expected ':'");
      nlohmann::json value;
      if (!read_value(value, depth + 1)) return false;
      if (out.contains(key)) repeated_ = true;
      out[key] = std::move(value);
      skip_space();
      if (consume(',')) continue;
      if (consume('}')) return true;
      return set_error("expected ',' or '}'");
    }
  }

  bool read_array(nlohmann::json& out, int depth) {
    ++pos_;  // '['
    out = nlohmann::json::array();
    skip_space();
    if (consume(']')) return true;
    while (true) {
      nlohmann::json value;
      if (!read_value(value, depth + 1)) return false;
      out.push_back(std::move(value));
      skip_space();
      if (consume(',')) continue;
      if (consume(']')) return true;
      return set_error("expected ',' or ']'");
    }
  }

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
    const auto lead = static_cast<unsigned char>(text_[pos_]);
    int length = 0;
    std::uint32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, min = 0x10000;
    else return set_error("invalid UTF-8");
    if (pos_ + length > text_.size()) return set_error("invalid UTF-8");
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

  bool read_number(nlohmann::json& out) {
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
    if (integral) {
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          out = value;
          return true;
        }
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(first, last, value).ec == std::errc()) {
          out = value;
          return true;
        }
      }
    }
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
      if (negative_exponent) {
        out = negative ? -0.0 : 0.0;  // too small: rounds to zero, which a double holds
      } else {
        overflow_ = true;
        out = nullptr;  // never read: the overflow flag refuses the argument
      }
      return true;
    }
    if (result.ec != std::errc() || result.ptr != last) return set_error("invalid number");
    out = value;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
  bool repeated_ = false;
  bool overflow_ = false;
};

}  // namespace

std::expected<ParsedArgs, std::string> parse_command_args(std::string_view text) {
  return ArgsReader(text).read_object_of_args();
}

}  // namespace corvane::commands
