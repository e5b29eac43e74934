// The real corvane-speech, started as the host starts it. No sound card is
// needed: speech goes to a WAV file, or to ALSA's null device with PulseAudio
// pointed at a socket that does not exist.
#include <gtest/gtest.h>

#include <fstream>

#include "run_speech.hpp"
#include "support/child_process.hpp"
#include "support/program_run.hpp"
#include "support/speech_audio.hpp"
#include "support/temp_dir.hpp"

namespace corvane::test {
namespace {

class SpeechProgram : public ::testing::Test {
 protected:
  // Audio that plays nowhere, and audio that cannot be opened at all.
  std::vector<std::string> null_sink() {
    const auto conf = dir_.path() / "null-alsa.conf";
    std::ofstream(conf) << "pcm.!default { type null }\n";
    return {"ALSA_CONFIG_PATH=" + conf.string(), "PULSE_SERVER=unix:" + (dir_.path() / "no-pulse").string()};
  }
  std::vector<std::string> no_audio() {
    const auto conf = dir_.path() / "empty-alsa.conf";
    std::ofstream{conf};
    return {"ALSA_CONFIG_PATH=" + conf.string(), "PULSE_SERVER=unix:" + (dir_.path() / "no-pulse").string()};
  }

  TempDir dir_;
};

TEST_F(SpeechProgram, SpeaksHelloIntoAWavFile) {
  const auto wav = dir_.path() / "hello.wav";
  const auto run = run_speech({"speak", "--wav-out", wav.string()}, "hello");
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "S\nE\n");

  // sox reads it as 22050 Hz mono, about half a second, and not silent.
  const auto soxi = [&](const std::string& field) {
    const auto info = run_program({"/usr/bin/soxi", field, wav.string()});
    EXPECT_EQ(info.exit_code, 0) << info.err;
    return std::stod(info.exit_code == 0 ? info.out : "0");
  };
  EXPECT_EQ(soxi("-r"), 22050);
  EXPECT_EQ(soxi("-c"), 1);
  EXPECT_GT(soxi("-D"), 0.2);
  EXPECT_LT(soxi("-D"), 3.0);
  const auto stat = run_program({"/usr/bin/sox", wav.string(), "-n", "stat"});
  const auto at = stat.err.find("Maximum amplitude:");
  ASSERT_NE(at, std::string::npos) << stat.err;
  EXPECT_GT(std::stod(stat.err.substr(at + 18)), 0.1);
}

TEST_F(SpeechProgram, SpeaksToTheDefaultOutput) {
  const auto run = run_speech({"speak"}, "hello \xc3\xa9t\xc3\xa9", null_sink());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "S\nE\n");
}

// espeak-ng's own command exits 0 when no device opens; the program must not.
TEST_F(SpeechProgram, NoAudioOutputIsAnError) {
  const auto run = run_speech({"speak"}, "hello", no_audio());
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out.find("E\n"), std::string::npos);
}

TEST_F(SpeechProgram, EmptyTextSpeaksNothing) {
  const auto run = run_speech({"speak"}, "", no_audio());
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "S\nE\n");
}

TEST_F(SpeechProgram, RefusesBadTextAndAStrangeParent) {
  EXPECT_EQ(run_speech({"speak"}, "caf\xc3", null_sink()).exit_code, 1);
  EXPECT_EQ(run_speech({"speak"}, std::string(16001, 'a'), null_sink()).exit_code, 1);
  // A parent that is not the one named: it ends before doing anything.
  const auto wav = dir_.path() / "never.wav";
  const auto strange = run_speech({"speak", "--wav-out", wav.string(), "--parent", "1"}, "hello");
  EXPECT_EQ(strange.exit_code, 1);
  EXPECT_EQ(strange.out, "");
  EXPECT_FALSE(std::filesystem::exists(wav));
}

TEST_F(SpeechProgram, TranscribesSpeechAndSilence) {
  const auto speech = run_speech({"transcribe"}, transcribe_input({}, wav_of_pcm(spoken_pcm("hello world"))));
  ASSERT_EQ(speech.exit_code, 0);
  EXPECT_FALSE(speech.out.empty());
  EXPECT_EQ(speech.out.find('\n'), std::string::npos);

  const auto silence = run_speech({"transcribe"}, transcribe_input({}, wav_of_pcm(std::string(64'000, '\0'))));
  ASSERT_EQ(silence.exit_code, 0);
  EXPECT_EQ(silence.out, "");
}

TEST_F(SpeechProgram, ContextualTickersJoinTheDictionary) {
  const std::string wav = wav_of_pcm(spoken_pcm("what is the price of T C S"));
  const auto without = run_speech({"transcribe"}, transcribe_input({"shares"}, wav));
  ASSERT_EQ(without.exit_code, 0);
  EXPECT_EQ(without.out.find("TCS"), std::string::npos) << without.out;
  const auto with = run_speech({"transcribe"}, transcribe_input({"Tata Consultancy\u00a0TCS"}, wav));
  ASSERT_EQ(with.exit_code, 0);
  EXPECT_NE(with.out.find("TCS"), std::string::npos) << with.out;
}

TEST_F(SpeechProgram, MissingModelOrBadInputIsAnError) {
  const std::string wav = wav_of_pcm(std::string(3200, '\0'));
  EXPECT_EQ(run_speech({"transcribe", "--model-dir", dir_.path().string()}, transcribe_input({}, wav)).exit_code, 1);
  EXPECT_EQ(run_speech({"transcribe"}, "{\"words\":[]}").exit_code, 1);
  EXPECT_EQ(run_speech({"transcribe"}, transcribe_input({}, wav.substr(0, 43))).exit_code, 1);
  EXPECT_EQ(run_speech({"transcribe", "--volume", "3"}, transcribe_input({}, wav)).exit_code, 2);
}

}  // namespace
}  // namespace corvane::test
