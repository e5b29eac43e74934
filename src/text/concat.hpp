#pragma once
// Joins text pieces into one string (the toolchain has no std::format).
#include <string>
#include <string_view>

namespace corvane::text {

template <class... Parts>
std::string concat(const Parts&... parts) {
  const std::string_view views[] = {std::string_view(parts)...};
  std::size_t size = 0;
  for (auto v : views) size += v.size();
  std::string joined;
  joined.reserve(size);
  for (auto v : views) joined.append(v);
  return joined;
}

}  // namespace corvane::text
