// The word redactor: free text cut into whitespace-ended pieces, each judged alone,
// plus the word that follows a key word such as "token" or "password".
#include <algorithm>
#include <array>
#include <string>

#include "diag/redact.hpp"
#include "diag/redact_internal.hpp"
#include "diag/unicode_class.hpp"
#include "text/utf8.hpp"

namespace corvane::diag {
namespace {

constexpr std::string_view kRedacted = "[redacted]";
constexpr std::string_view kUrl = "[url]";
constexpr std::string_view kEmail = "[email]";

// Each marker is matched as a substring of the lower-cased word, so "API_KEY=abc" and
// "access_token=xyz" both match: the first contains "_key=" and the second contains "token=".
constexpr std::array<std::string_view, 4> kSecretMarkers = {"token=", "password=", "_key=", "secret="};
constexpr std::array<std::string_view, 6> kKeyWords = {"token",    "bearer",        "secret",
                                                       "api_key",  "password",      "authorization"};
constexpr std::array<std::string_view, 3> kKeyWordSuffixes = {"_token", "_secret", "_key"};

// This one threshold serves two separate tests in replacement_for: a count of hex digits and the
// byte length of a word made only of secret-alphabet characters. A 32-character run of letters and
// digits is redacted, while a 31-character run is kept.
constexpr std::size_t kLongSecretLength = 32;

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The alphabet is ASCII letters and digits plus the punctuation of base64, its URL-safe form and
// dotted tokens.
bool is_secret_alphabet(char c) {
  return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/' || c == '+' ||
         c == '=' || c == '.';
}

// A word is a URL only with a scheme separator: "://", or the JSON-escaped or
// percent-encoded form after http(s). "HTTP 200." and "httpd" are plain words.
bool is_url_word(std::string_view lower) {
  static constexpr std::array<std::string_view, 4> kEscapedSchemes = {"http:\\/\\/", "https:\\/\\/",
                                                                      "http%3a%2f%2f", "https%3a%2f%2f"};
  if (contains(lower, "://")) return true;
  return std::any_of(kEscapedSchemes.begin(), kEscapedSchemes.end(), [&](auto s) { return contains(lower, s); });
}

std::string_view replacement_for(std::string_view core) {
  const std::string lower = to_lower_full(core);
  if (is_url_word(lower)) return kUrl;
  if (contains(lower, "@") && contains(lower, ".")) return kEmail;
  if (has_secret_marker(lower)) return kRedacted;
  // Hex digits are counted anywhere in the word, not as one run. For example, the UUID
  // "123e4567-e89b-12d3-a456-426614174000" holds 32 hex digits between its dashes, so it is
  // redacted.
  if (static_cast<std::size_t>(std::count_if(core.begin(), core.end(), is_hex_digit)) >= kLongSecretLength) {
    return kRedacted;
  }
  // The size here is in bytes, and only ASCII characters pass is_secret_alphabet, so any non-ASCII
  // word fails this test.
  if (core.size() >= kLongSecretLength && std::all_of(core.begin(), core.end(), is_secret_alphabet)) return kRedacted;
  return core;
}

}  // namespace

// The text must already be valid UTF-8 because it is decoded scalar by scalar. Every whitespace
// tail is copied through unchanged, so spacing and line breaks survive. A word that follows a key
// word is replaced by after_key_word_mark and is never passed to judge.
std::string redact_words(std::string_view valid, std::string_view after_key_word_mark,
                         std::string_view (*judge)(std::string_view word)) {
  std::string out;
  out.reserve(valid.size());
  bool after_key_word = false;
  std::size_t pos = 0;
  while (pos < valid.size()) {
    // A piece runs up to and including the next whitespace character (its tail).
    std::size_t core_end = valid.size();
    std::size_t piece_end = valid.size();
    for (std::size_t i = pos; i < valid.size();) {
      const auto scalar = text::decode_utf8_at(valid, i);
      if (is_whitespace(scalar.value)) {
        core_end = i;
        piece_end = i + scalar.length;
        break;
      }
      i += scalar.length;
    }
    const std::string_view core = valid.substr(pos, core_end - pos);
    // A run of whitespace gives pieces with an empty core, and these leave after_key_word alone.
    // So in "token   abc" the word "abc" is still replaced, even across the extra spaces.
    if (!core.empty()) {
      out.append(after_key_word ? after_key_word_mark : judge(core));
      // The flag is computed from the original word even when that word was itself replaced. So in
      // "token password hunter2" both "password" and "hunter2" are redacted.
      after_key_word = is_key_word(core);
    }
    out.append(valid.substr(core_end, piece_end - core_end));
    pos = piece_end;
  }
  return out;
}

bool has_secret_marker(std::string_view lower_word) {
  return std::any_of(kSecretMarkers.begin(), kSecretMarkers.end(), [&](auto m) { return contains(lower_word, m); });
}

// Whether the word announces a secret in the word after it ("token", "Bearer", "password:").
bool is_key_word(std::string_view core) {
  // Quotes, colons, equals signs and commas are stripped from both ends, so "\"password\":" and
  // "token=" reduce to the bare key word.
  constexpr std::string_view kQuoting = "'\":=,";
  const std::size_t first = core.find_first_not_of(kQuoting);
  // A word made only of quoting characters, such as "\":", is never a key word.
  if (first == std::string_view::npos) return false;
  const std::size_t last = core.find_last_not_of(kQuoting);
  std::string word(core.substr(first, last + 1 - first));
  for (char& c : word) {
    // Only ASCII letters are lower-cased here, so key words match only in ASCII spelling.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (std::find(kKeyWords.begin(), kKeyWords.end(), word) != kKeyWords.end()) return true;
  // Suffixes catch compound names: "github_token" and "aws_secret" qualify, but "tokenizer" does
  // not.
  return std::any_of(kKeyWordSuffixes.begin(), kKeyWordSuffixes.end(), [&](auto s) { return word.ends_with(s); });
}

std::string redact_secret_tokens(std::string_view text, std::optional<std::string_view> home) {
  // The lossy conversion comes first because redact_words and to_lower_full expect valid UTF-8.
  std::string valid = text::utf8_lossy(text);
  // The home path is replaced before words are judged, so a path that contains it is judged with
  // the replacement already in place.
  if (home) valid = replace_home_valid(valid, text::utf8_lossy(*home));
  return redact_words(valid, kRedacted, replacement_for);
}

std::string redact_secret_tokens(std::string_view text) {
  const auto home = user_home_text();
  // If no home text is available, only the word rules apply.
  return redact_secret_tokens(text, home ? std::optional<std::string_view>(*home) : std::nullopt);
}

}  // namespace corvane::diag
