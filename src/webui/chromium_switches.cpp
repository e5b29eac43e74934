/*
 * Splits the list on single spaces, drops every piece that begins with one of the prefixes, drops
 * the empty pieces left by doubled spaces, and joins the rest with one space.
 */
#include "webui/chromium_switches.hpp"

#include <algorithm>

namespace corvane::navigation {

std::string without_switches(std::string_view switches, std::initializer_list<std::string_view> prefixes) {
  std::string kept;
  std::size_t at = 0;
  while (at < switches.size()) {
    const auto end = switches.find(' ', at);
    const auto one = switches.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // This is a prefix match, so "--use-fake-ui" also drops "--use-fake-ui-for-media-stream".
    const bool dropped = std::ranges::any_of(prefixes, [&](std::string_view prefix) { return one.starts_with(prefix); });
    if (!one.empty() && !dropped) {
      if (!kept.empty()) kept += ' ';
      kept += one;
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return kept;
}

}  // namespace corvane::navigation
