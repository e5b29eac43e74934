#pragma once
// Path rules of the URL parser: dot segments, Windows drive letters in file URLs and
// path shortening.
#include <string>
#include <string_view>
#include <vector>

namespace corvane::url {

// "C:" or "C|" (normalized: only "C:").
bool is_windows_drive_letter(std::string_view text);
bool is_normalized_windows_drive_letter(std::string_view text);

// A drive letter followed by the end or by "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::string_view text);

// "." or "%2e"; "..", ".%2e", "%2e." or "%2e%2e" (any case).
bool is_single_dot_segment(std::string_view segment);
bool is_double_dot_segment(std::string_view segment);

// Removes the last segment, except a file URL's lone drive letter.
void shorten_path(std::vector<std::string>& path, std::string_view scheme);

}  // namespace corvane::url
