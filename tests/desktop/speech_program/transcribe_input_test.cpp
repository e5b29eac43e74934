/*
 * Checks parse_transcribe_input on the program side. Its input is one JSON line holding only a
 * string array under "words", a line feed, then padded Base64 of a WAV that ends the input. The
 * WAV's data becomes signed 16-bit samples. Sixty seconds of audio with its header must fit, while
 * anything larger, malformed JSON, extra keys, nested arrays, an overlong first line, a trailing
 * line feed, missing padding, a different sample rate or channel count, a bad RIFF length, a
 * missing data chunk, or empty, odd-length or truncated audio is refused.
 */
#include <gtest/gtest.h>

#include "crypto/base64.hpp"
#include "support/speech_audio.hpp"
#include "transcribe_input.hpp"

namespace corvane::speech_program {
namespace {

// Joins a words line and the Base64 of a WAV the way the host sends them, with no line feed after
// the Base64.
std::string input_of(std::string_view line, std::string_view wav) {
  return std::string(line) + "\n" + crypto::base64_encode(wav);
}

TEST(SpeechTranscribeInput, ReadsWordsAndSamples) {
  // The samples are read little-endian and signed: 01 00 gives 1, ff ff gives -1, and 00 80 gives
  // -32768.
  const std::string pcm("\x01\x00\xff\xff\x00\x80", 6);
  const auto input = parse_transcribe_input(input_of(R"({"words":["TCS","a b"]})", test::wav_of_pcm(pcm)));
  ASSERT_TRUE(input.has_value()) << input.error();
  EXPECT_EQ(input->words, (std::vector<std::string>{"TCS", "a b"}));
  EXPECT_EQ(input->samples, (std::vector<std::int16_t>{1, -1, -32768}));
}

// The longest recording the host accepts, 60 s, arrives with its header: its
// Base64 is longer than the Base64 limit of the bare PCM, and must still pass.
TEST(SpeechTranscribeInput, SixtySecondsWithTheirHeaderFit) {
  const std::string pcm(1'920'000, '\0');
  const auto input = parse_transcribe_input(input_of(R"({"words":[]})", test::wav_of_pcm(pcm)));
  ASSERT_TRUE(input.has_value()) << input.error();
  // 1,920,000 bytes of PCM make 960,000 two-byte samples.
  EXPECT_EQ(input->samples.size(), 960'000u);
  // Two bytes past 60 s are refused, so the limit sits exactly at the 60 s recording.
  EXPECT_FALSE(parse_transcribe_input(input_of(R"({"words":[]})", test::wav_of_pcm(pcm + std::string(2, '\0')))).has_value());
}

TEST(SpeechTranscribeInput, RefusesMalformedInput) {
  const std::string good_wav = test::wav_of_pcm(std::string(320, '\0'));
  // Overwrites bytes of an otherwise good WAV at a given offset, so each case breaks exactly one
  // field.
  auto patched = [&](std::size_t at, std::string_view bytes) {
    std::string wav = good_wav;
    wav.replace(at, bytes.size(), bytes);
    return wav;
  };
  std::string unpadded = crypto::base64_encode(good_wav);
  // 320 PCM bytes plus the 44-byte header make 364 bytes, and 364 mod 3 is 1, so the Base64 ends
  // in two '=' characters to strip.
  ASSERT_EQ(unpadded.back(), '=');
  while (unpadded.back() == '=') unpadded.pop_back();
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"no line feed", R"({"words":[]})"},
      {"not JSON", input_of("words", good_wav)},
      {"not the words object", input_of(R"({"words":[],"x":1})", good_wav)},
      {"a word not a string", input_of(R"({"words":[1]})", good_wav)},
      {"nested too deep", input_of(R"({"words":[["TCS"]]})", good_wav)},
      {"first line too long", input_of(R"({"words":[")" + std::string(1 << 20, 'a') + R"("]})", good_wav)},
      {"Base64 with a line feed", input_of(R"({"words":[]})", "") + crypto::base64_encode(good_wav) + "\n"},
      {"Base64 without padding", R"({"words":[]})" "\n" + unpadded},
      {"8 kHz", input_of(R"({"words":[]})", patched(24, std::string("\x40\x1f\x00\x00", 4)))},
      {"stereo", input_of(R"({"words":[]})", patched(22, std::string("\x02\x00", 2)))},
      {"wrong RIFF length", input_of(R"({"words":[]})", patched(4, std::string("\x00\x00\x00\x00", 4)))},
      {"no data chunk", input_of(R"({"words":[]})", patched(36, "list"))},
      {"no audio", input_of(R"({"words":[]})", test::wav_of_pcm(""))},
      {"odd length", input_of(R"({"words":[]})", test::wav_of_pcm("abc"))},
      {"header only part", input_of(R"({"words":[]})", good_wav.substr(0, 40))},
  };
  for (const auto& [name, input] : refused) EXPECT_FALSE(parse_transcribe_input(input).has_value()) << name;
}

}  // namespace
}  // namespace corvane::speech_program
