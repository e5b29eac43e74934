#pragma once
// The contextual strings become extra dictionary words. Dictation has no
// grammar that runs beside it, so each entry is cut at white space; a token
// the dictionary knows (as written or lower-cased) changes nothing, a ticker
// (2 to 10 upper-case ASCII letters and digits) is added, spelled out by its
// letter and digit names, and every other token is ignored.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::speech_program {

struct DictionaryWord {
  std::string word;    // as written, so the transcript keeps its spelling
  std::string phones;  // the letter and digit names, e.g. "T IY S IY EH S"
};

// The entry's tokens, cut at Unicode white space, in order.
std::vector<std::string> vocabulary_tokens(std::string_view entry);

bool is_ticker(std::string_view token);
// The pronunciation of a ticker (is_ticker must hold).
std::string ticker_phones(std::string_view token);

// The words to add, in order of first appearance, each once. `known` answers
// whether the dictionary holds a word.
std::vector<DictionaryWord> words_to_add(const std::vector<std::string>& entries,
                                         const std::function<bool(const std::string&)>& known);

}  // namespace corvane::speech_program
