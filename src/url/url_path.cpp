/*
 * Supplies the path rules the parser states rely on. Drive letters are matched by shape, dot
 * segments are matched literally or against their "%2e" forms in any case, and shortening removes
 * one segment unless it is a file URL's lone normalised drive letter.
 */
#include "url/url_path.hpp"

namespace corvane::url {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Only the first argument is case-folded, so the second must already be lowercase.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(text[0]) && (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// "C:" and "C:/x" qualify, but "C:x" does not, because the third byte must end the segment or
// start a query or fragment.
bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ignoring_ascii_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ignoring_ascii_case(segment, ".%2e") ||
         equals_ignoring_ascii_case(segment, "%2e.") || equals_ignoring_ascii_case(segment, "%2e%2e");
}

void shorten_path(std::vector<std::string>& path, std::string_view scheme) {
  // ["C:"] stays as it is and ["C:", "a"] becomes ["C:"]. An empty path is left unchanged.
  if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path.front())) return;
  if (!path.empty()) path.pop_back();
}

}  // namespace corvane::url
