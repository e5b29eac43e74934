#include "text/utf8.hpp"

#include <cstdint>

namespace corvane::text {
namespace {

struct Decoded {
  char32_t scalar;
  std::size_t length;  // bytes consumed
  bool well_formed;    // false: `length` bytes form one ill-formed subpart
};

// Decodes the sequence starting at `pos`, which must be inside `bytes`.
Decoded decode_one(std::string_view bytes, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t need = 0;
  char32_t scalar = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    scalar = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    scalar = lead & 0x0F;
    if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
    if (lead == 0xED) second_high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    scalar = lead & 0x07;
    if (lead == 0xF0) second_low = 0x90;   // no overlong forms
    if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
  } else {
    return {kReplacementChar, 1, false};
  }

  std::size_t consumed = 1;
  for (std::size_t k = 0; k < need; ++k) {
    const std::size_t i = pos + consumed;
    if (i >= bytes.size()) return {kReplacementChar, consumed, false};
    const std::uint8_t low = k == 0 ? second_low : 0x80;
    const std::uint8_t high = k == 0 ? second_high : 0xBF;
    const std::uint8_t b = byte(i);
    if (b < low || b > high) return {kReplacementChar, consumed, false};
    scalar = (scalar << 6) | (b & 0x3F);
    ++consumed;
  }
  return {scalar, consumed, true};
}

}  // namespace

DecodedScalar decode_utf8_at(std::string_view bytes, std::size_t pos) {
  const Decoded d = decode_one(bytes, pos);
  return {d.scalar, d.length};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Decoded d = decode_one(bytes, pos);
    if (!d.well_formed) return false;
    pos += d.length;
  }
  return true;
}

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  // Never more scalars than bytes; the buffer is written once, without zero-filling it first.
  out.resize_and_overwrite(bytes.size(), [bytes](char32_t* buffer, std::size_t) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      const auto byte = static_cast<std::uint8_t>(bytes[pos]);
      if (byte < 0x80) {
        buffer[count++] = byte;
        ++pos;
        continue;
      }
      const Decoded d = decode_one(bytes, pos);
      buffer[count++] = d.scalar;
      pos += d.length;
    }
    return count;
  });
  return out;
}

std::string sanitize_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Decoded d = decode_one(bytes, pos);
    if (!d.well_formed) {
      append_utf8(out, kReplacementChar);
    } else {
      out.append(bytes.substr(pos, d.length));
    }
    pos += d.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view scalars) {
  std::size_t size = 0;
  for (char32_t c : scalars) size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  std::string out;
  out.reserve(size);
  for (char32_t c : scalars) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      append_utf8(out, c);
    }
  }
  return out;
}

}  // namespace corvane::text
