#pragma once
// Fills each "{}" of a message pattern with the next value, in order (the
// toolchain has no std::format). Surplus placeholders stay as written.
#include <initializer_list>
#include <string>
#include <string_view>

namespace corvane::text {

inline std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  auto value = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 1 < pattern.size() && pattern[i + 1] == '}' && value != values.end()) {
      out.append(*value++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

}  // namespace corvane::text
