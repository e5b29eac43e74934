/*
 * Checks the speech vocabulary helpers in the order they combine. vocabulary_tokens splits an
 * entry at Unicode white space, and is_ticker picks out the short capital-and-digit tokens.
 * ticker_phones spells a ticker as the phones of each character's spoken name. words_to_add runs
 * all three over a list of entries and keeps the tickers that a dictionary predicate does not
 * know.
 */
#include <gtest/gtest.h>

#include <set>

#include "vocabulary.hpp"

namespace corvane::speech_program {
namespace {

TEST(SpeechVocabulary, EntriesAreCutAtUnicodeWhiteSpace) {
  // Runs of white space give no empty tokens, so an all-blank or empty entry yields nothing.
  EXPECT_EQ(vocabulary_tokens("Tata  Consultancy\tTCS"), (std::vector<std::string>{"Tata", "Consultancy", "TCS"}));
  // No-break space, ideographic space and a line separator cut too; other letters do not.
  EXPECT_EQ(vocabulary_tokens("INFY\u00a0HDFC\u3000Zürich\u2028X"),
            (std::vector<std::string>{"INFY", "HDFC", "Zürich", "X"}));
  EXPECT_TRUE(vocabulary_tokens(" \u00a0 ").empty());
  EXPECT_TRUE(vocabulary_tokens("").empty());
}

TEST(SpeechVocabulary, TickersAreShortUpperCaseLettersAndDigits) {
  // Per the table, a ticker has 2 to 10 characters, each an ASCII capital or digit, so all-digit
  // tokens count; lower case, punctuation and non-ASCII capitals do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"TCS", true},    {"INFY", true},   {"M2", true},       {"2024", true},  {"ABCDEFGHIJ", true},
      {"A", false},     {"ABCDEFGHIJK", false}, {"Tcs", false}, {"tcs", false}, {"M&M", false},
      {"BAJAJ-AUTO", false}, {"ÄBC", false},
  };
  for (const auto& [token, ticker] : cases) EXPECT_EQ(is_ticker(token), ticker) << token;
}

TEST(SpeechVocabulary, TickersAreSpelledByLetterAndDigitNames) {
  EXPECT_EQ(ticker_phones("TCS"), "T IY S IY EH S");
  EXPECT_EQ(ticker_phones("W0"), "D AH B AH L Y UW Z IY R OW");
  EXPECT_EQ(ticker_phones("AZ19"), "EY Z IY W AH N N AY N");
}

TEST(SpeechVocabulary, OnlyUnknownTickersAreAddedOnceInOrder) {
  const std::set<std::string> dictionary = {"the", "price", "hdfc", "tata"};
  const auto known = [&](const std::string& word) { return dictionary.contains(word); };
  // One ticker is skipped because the predicate is asked with its lower-cased form, which the
  // dictionary holds. Mixed-case and lower-case words are not tickers, "x" is too short, and a
  // repeated ticker is kept once, leaving three in first-seen order.
  const auto added = words_to_add({"the price of TCS", "INFY TCS", "HDFC bank", "Tata", "wipro WIPRO", "x"}, known);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0].word, "TCS");
  EXPECT_EQ(added[0].phones, "T IY S IY EH S");
  EXPECT_EQ(added[1].word, "INFY");
  EXPECT_EQ(added[2].word, "WIPRO");
  EXPECT_TRUE(words_to_add({}, known).empty());
}

}  // namespace
}  // namespace corvane::speech_program
