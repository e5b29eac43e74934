#include "url/json_file.hpp"

#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

namespace corvane::url::test {
namespace {

bool is_high_surrogate(unsigned v) { return v >= 0xD800 && v <= 0xDBFF; }
bool is_low_surrogate(unsigned v) { return v >= 0xDC00 && v <= 0xDFFF; }

// The value of a "\uXXXX" escape at `pos`, if there is one.
std::optional<unsigned> unicode_escape_at(const std::string& text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  return std::stoul(text.substr(pos + 2, 4), nullptr, 16);
}

std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const auto value = unicode_escape_at(text, i);
    if (!value) {  // any other escape: copy both characters
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const auto next = unicode_escape_at(text, i + 6);
    if (is_high_surrogate(*value) && next && is_low_surrogate(*next)) {
      out.append(text, i, 12);
      i += 11;
    } else if (is_high_surrogate(*value) || is_low_surrogate(*value)) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

}  // namespace

nlohmann::json read_json_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

}  // namespace corvane::url::test
