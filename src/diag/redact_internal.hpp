#pragma once
// Shared pieces of the redactors that work on text already known to be valid UTF-8.
#include <string>
#include <string_view>

namespace corvane::diag {

// Home-directory replacement on valid UTF-8; an empty home leaves the text unchanged.
std::string replace_home_valid(std::string_view text, std::string_view home);

// The word redactor's two key-word rules, shared with the report's key-word pass:
// a lower-cased word holding "token=", "password=", "_key=" or "secret=", and a
// word that announces a secret in the word after it ("token", "Bearer", "password:").
bool has_secret_marker(std::string_view lower_word);
bool is_key_word(std::string_view word);

// The word walk both share, on valid UTF-8: the text cut into pieces that end
// with a whitespace character, the whitespace kept as it is. A word that follows
// a key word becomes `after_key_word_mark`; any other word becomes what `judge`
// answers for it (the word itself to keep it). An empty word (two whitespace
// characters in a row) neither takes the mark nor clears the key-word flag, so a
// secret one more space away is still caught.
std::string redact_words(std::string_view valid, std::string_view after_key_word_mark,
                         std::string_view (*judge)(std::string_view word));

}  // namespace corvane::diag
