// Home-directory replacement and the home directory the redactors use.
#include <cstdlib>
#include <string>
#include <vector>

#include "diag/redact.hpp"
#include "diag/redact_internal.hpp"
#include "text/utf8.hpp"

namespace corvane::diag {
namespace {

char fold_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string replace_all(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from) {
      out.append(to);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Replaces every occurrence of `needle` (non-empty) by "~", left to right without
// overlap, comparing with A-Z folded to a-z. Knuth-Morris-Pratt keeps it linear
// whatever the text repeats.
std::string replace_folded(std::string_view text, std::string_view needle) {
  std::string folded_needle(needle);
  for (char& c : folded_needle) c = fold_ascii(c);

  std::vector<std::size_t> fallback(folded_needle.size(), 0);
  for (std::size_t i = 1, k = 0; i < folded_needle.size(); ++i) {
    while (k > 0 && folded_needle[i] != folded_needle[k]) k = fallback[k - 1];
    if (folded_needle[i] == folded_needle[k]) ++k;
    fallback[i] = k;
  }

  std::string out;
  out.reserve(text.size());
  std::size_t copied = 0;   // text before this index is already in `out`
  std::size_t matched = 0;  // length of the needle prefix matched so far
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = fold_ascii(text[i]);
    while (matched > 0 && c != folded_needle[matched]) matched = fallback[matched - 1];
    if (c == folded_needle[matched]) ++matched;
    if (matched == folded_needle.size()) {
      const std::size_t start = i + 1 - matched;
      out.append(text.substr(copied, start - copied));
      out.push_back('~');
      copied = i + 1;
      matched = 0;  // matches never overlap
    }
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::string replace_home_valid(std::string_view text, std::string_view home) {
  std::string current(text);
  if (home.empty()) return current;

  const std::string forms[] = {replace_all(home, '\\', "\\\\"), replace_all(home, '\\', "/"), std::string(home)};
  for (std::size_t i = 0; i < std::size(forms); ++i) {
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || forms[j] == forms[i];
    if (!seen) current = replace_folded(current, forms[i]);
  }
  return current;
}

std::string redact_home_path(std::string_view text, std::string_view home) {
  return replace_home_valid(text::utf8_lossy(text), text::utf8_lossy(home));
}

std::optional<std::filesystem::path> user_profile_dir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr) return std::nullopt;
  const std::string_view value(home);
  // An empty HOME names no directory; a value that is not UTF-8 counts as absent.
  if (value.empty() || !text::is_valid_utf8(value)) return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::string> user_home_text() {
  const auto dir = user_profile_dir();
  if (!dir) return std::nullopt;
  std::string home = dir->string();
  while (!home.empty() && home.back() == '/') home.pop_back();
  if (home.empty()) return std::nullopt;
  return home;
}

}  // namespace corvane::diag
