/*
 * Checks the host-side rules for speech arguments. Speak text is limited by characters rather than
 * bytes. Transcribe audio arrives as padded Base64 whose length is capped before any decoding, and
 * the vocabulary is capped by string count, string length and control characters. The file also
 * pins the WAV header that wav_container builds, byte for byte, and the program input that
 * transcribe_program_input produces: one JSON words line, a line feed, then the WAV's Base64.
 */
#include <gtest/gtest.h>

#include "crypto/base64.hpp"
#include "desktop/speech_arguments.hpp"
#include "desktop/speech_texts.hpp"
#include "support/speech_audio.hpp"

namespace corvane::speech {
namespace {

// Builds test strings of an exact character count from a multi-byte piece, for example 4000 copies
// of a two-byte character give 8000 bytes.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(SpeechArguments, SpeakTextIsCountedInCharacters) {
  EXPECT_TRUE(check_speak_text("").has_value());
  EXPECT_TRUE(check_speak_text(repeated("\xc3\xa9", 4000)).has_value());  // 8000 bytes, 4000 characters
  // One character past 4000 is refused even though the byte count, 8002, would not itself mark the
  // boundary.
  EXPECT_EQ(check_speak_text(repeated("\xc3\xa9", 4001)).error(), kTextTooLong);
  // Four-byte sequences give 16000 bytes but still 4000 characters, so the text is accepted.
  EXPECT_TRUE(check_speak_text(repeated("\xf0\x9f\x94\x8a", 4000)).has_value());
}

TEST(SpeechArguments, TranscribeAudioAndVocabulary) {
  // 1,920,000 bytes is the 60 s case; its Base64 is exactly 2,560,000 characters, the largest the
  // check lets through.
  const std::string pcm(1'920'000, '\x01');
  const std::string good = crypto::base64_encode(pcm);
  const std::vector<std::string> no_words;
  struct Case {
    std::string name;
    std::string base64;
    std::vector<std::string> words;
    std::string refusal;  // empty: accepted
  };
  // Worked sizes: the PCM plus two bytes is 1,920,002 bytes, whose Base64 is 640,001 groups of 4,
  // so 2,560,004 characters, over the limit. One byte short gives 2,560,000 characters, so it
  // passes the size check and is refused only after decoding.
  const std::vector<Case> cases = {
      {"60 s", good, no_words, ""},
      {"two bytes", crypto::base64_encode("ab"), no_words, ""},
      // Past 60 s the Base64 alone is over its limit.
      {"two bytes too many", crypto::base64_encode(pcm + "ab"), no_words, std::string(kInputTooLarge)},
      {"one byte short of 60 s", crypto::base64_encode(pcm.substr(1)), no_words, std::string(kAudioOrVocabularyInvalid)},
      {"empty", "", no_words, std::string(kAudioOrVocabularyInvalid)},
      {"Base64 over its limit", std::string(2'560'004, 'A'), no_words, std::string(kInputTooLarge)},
      {"with a line feed", crypto::base64_encode("abcd").insert(4, "\n"), no_words, std::string(kAudioUnreadable)},
      {"without padding", "YWI", no_words, std::string(kAudioUnreadable)},
      {"80 strings", good, std::vector<std::string>(80, "TCS"), ""},
      // Refused before any decoding, so even unreadable audio answers the limit.
      {"81 strings", "!", std::vector<std::string>(81, "TCS"), std::string(kInputTooLarge)},
      {"120 characters", good, {repeated("\xc3\xa9", 120)}, ""},
      {"121 characters", good, {repeated("a", 121)}, std::string(kAudioOrVocabularyInvalid)},
      {"no-break space", good, {"Tata\u00a0Consultancy"}, ""},
      {"tab", good, {"Tata\tConsultancy"}, std::string(kAudioOrVocabularyInvalid)},
      {"DEL", good, {"TCS\x7f"}, std::string(kAudioOrVocabularyInvalid)},
      {"C1 control", good, {"TCS\xc2\x85"}, std::string(kAudioOrVocabularyInvalid)},
      {"empty string", good, {""}, ""},
  };
  for (const auto& c : cases) {
    const auto read = read_transcribe_audio(c.base64, c.words);
    if (c.refusal.empty()) {
      EXPECT_TRUE(read.has_value()) << c.name << ": " << (read ? "" : read.error());
    } else {
      // A refused case that was wrongly accepted shows up as "accepted", so the failure message
      // names what happened.
      EXPECT_EQ(read ? std::string("accepted") : read.error(), c.refusal) << c.name;
    }
  }
  // A good input decodes back to exactly the PCM that was encoded.
  EXPECT_EQ(*read_transcribe_audio(good, no_words), pcm);
}

TEST(SpeechArguments, TheWavHeaderIsByteExact) {
  const std::string pcm("\x10\x20\x30\x40", 4);
  const std::string wav = wav_container(pcm);
  const std::string expected_header(
      "RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x80\x3e\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00"
      "data\x04\x00\x00\x00",
      44);
  EXPECT_EQ(wav, expected_header + pcm);
  // At the 60 s size the header's length fields must agree with the test helper's WAV, not only at
  // four bytes.
  EXPECT_EQ(wav_container(std::string(1'920'000, '\0')), test::wav_of_pcm(std::string(1'920'000, '\0')));
}

TEST(SpeechArguments, TheProgramReadsTheWordsLineThenTheWav) {
  const std::string input = transcribe_program_input({"TCS", "caf\xc3\xa9 \"x\""}, "ab");
  const auto line_end = input.find('\n');
  ASSERT_NE(line_end, std::string::npos);
  // Non-ASCII text stays as raw UTF-8 in the JSON, and only the inner quotes are escaped.
  EXPECT_EQ(input.substr(0, line_end), R"({"words":["TCS","café \"x\""]})");
  // Everything after the first line feed is the Base64 of the whole WAV, header included, not of
  // the bare PCM.
  EXPECT_EQ(input.substr(line_end + 1), crypto::base64_encode(wav_container("ab")));
  EXPECT_EQ(input.back(), '=');  // no line feed after the Base64
  // An empty vocabulary still sends the words line: 12 characters of JSON plus the line feed make
  // 13.
  EXPECT_EQ(transcribe_program_input({}, "ab").substr(0, 13), "{\"words\":[]}\n");
}

}  // namespace
}  // namespace corvane::speech
