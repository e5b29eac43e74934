/*
 * Cuts each entry into tokens at white space and keeps tickers the dictionary knows neither as
 * written nor lower-cased. Each kept ticker is spelled out from two fixed phone tables, one entry
 * per letter A–Z and per digit 0–9. words_to_add ties these steps together and drops repeats.
 */
#include "vocabulary.hpp"

#include <algorithm>
#include <array>

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace corvane::speech_program {
namespace {

// The names of the letters and digits in the dictionary's phone set.
constexpr std::array<std::string_view, 26> kLetterNames = {
    "EY",    "B IY", "S IY",  "D IY", "IY",   "EH F", "JH IY",   "EY CH",           "AY",
    "JH EY", "K EY", "EH L",  "EH M", "EH N", "OW",   "P IY",    "K Y UW",          "AA R",
    "EH S",  "T IY", "Y UW",  "V IY", "D AH B AH L Y UW", "EH K S", "W AY", "Z IY",
};
constexpr std::array<std::string_view, 10> kDigitNames = {
    "Z IY R OW", "W AH N", "T UW", "TH R IY", "F AO R", "F AY V", "S IH K S", "S EH V AH N", "EY T", "N AY N",
};

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (auto& c : lower) {
    // Only A–Z change, so non-ASCII bytes pass through the lookup unaltered.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

std::vector<std::string> vocabulary_tokens(std::string_view entry) {
  std::vector<std::string> tokens;
  std::string current;
  std::size_t pos = 0;
  while (pos < entry.size()) {
    const auto scalar = text::decode_utf8_at(entry, pos);
    // An ill-formed sequence decodes as the replacement character and stays part of the current
    // token, so it never splits one.
    const bool ill_formed = scalar.value == text::kReplacementChar;
    if (!ill_formed && text::is_unicode_white_space(scalar.value)) {
      // Runs of white space, and white space at either end, produce no empty tokens: " AB  CD "
      // gives "AB" and "CD".
      if (!current.empty()) tokens.push_back(std::move(current));
      current.clear();
    } else {
      current.append(entry.substr(pos, scalar.length));
    }
    pos += scalar.length;
  }
  if (!current.empty()) tokens.push_back(std::move(current));
  return tokens;
}

bool is_ticker(std::string_view token) {
  // "A", "tsla" and "BRK.B" are not tickers, while "B2" is.
  if (token.size() < 2 || token.size() > 10) return false;
  return std::all_of(token.begin(), token.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

std::string ticker_phones(std::string_view token) {
  std::string phones;
  for (char c : token) {
    if (!phones.empty()) phones += ' ';
    // Each character's table index is its offset from 'A' or '0', so "B2" gives "B IY T UW".
    phones += c >= 'A' && c <= 'Z' ? kLetterNames[static_cast<std::size_t>(c - 'A')]
                                   : kDigitNames[static_cast<std::size_t>(c - '0')];
  }
  return phones;
}

std::vector<DictionaryWord> words_to_add(const std::vector<std::string>& entries,
                                         const std::function<bool(const std::string&)>& known) {
  std::vector<DictionaryWord> added;
  for (const auto& entry : entries) {
    for (const auto& token : vocabulary_tokens(entry)) {
      if (!is_ticker(token)) continue;
      // Checking the lower-cased form skips a token such as "IT" when the dictionary holds "it".
      if (known(token) || known(ascii_lower(token))) continue;
      // The same ticker appearing in two entries is added only once.
      const bool listed = std::any_of(added.begin(), added.end(), [&](const auto& word) { return word.word == token; });
      if (!listed) added.push_back(DictionaryWord{token, ticker_phones(token)});
    }
  }
  return added;
}

}  // namespace corvane::speech_program
