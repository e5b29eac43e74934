/*
 * Checks that parse_options reads the mode word first, requires a positive --parent, and takes
 * --model-dir, which defaults to kDefaultModelDir, and --wav-out in any order. Anything unknown,
 * repeated, missing, malformed or out of range is refused.
 */
#include <gtest/gtest.h>

#include "options.hpp"

namespace corvane::speech_program {
namespace {

TEST(SpeechProgramOptions, ModeParentAndTestOptions) {
  const auto speak = parse_options({"speak", "--parent", "42"});
  ASSERT_TRUE(speak.has_value()) << speak.error();
  EXPECT_EQ(speak->mode, Mode::Speak);
  EXPECT_EQ(speak->parent, 42);
  EXPECT_FALSE(speak->wav_out.has_value());
  // Without --wav-out there is no WAV path, and the model directory falls back to its default.
  EXPECT_EQ(speak->model_dir, kDefaultModelDir);

  const auto transcribe = parse_options({"transcribe", "--model-dir", "/m", "--parent", "7", "--wav-out", "/w.wav"});
  ASSERT_TRUE(transcribe.has_value()) << transcribe.error();
  EXPECT_EQ(transcribe->mode, Mode::Transcribe);
  EXPECT_EQ(transcribe->parent, 7);
  EXPECT_EQ(transcribe->model_dir, "/m");
  EXPECT_EQ(transcribe->wav_out, "/w.wav");
}

TEST(SpeechProgramOptions, RefusesWhatItDoesNotKnow) {
  // Each list is refused for one reason: no mode, unknown mode, missing, zero, negative,
  // non-numeric or overflowing parent, a repeated option, an unknown option, an empty WAV path, or
  // a stray argument.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"listen", "--parent", "1"},
      {"speak"},                                    // no parent
      {"speak", "--parent"},                        // no value
      {"speak", "--parent", "0"},
      {"speak", "--parent", "-5"},
      {"speak", "--parent", "12x"},
      {"speak", "--parent", "99999999999"},
      {"speak", "--parent", "1", "--parent", "2"},  // twice
      {"speak", "--parent", "1", "--rate", "3"},
      {"speak", "--parent", "1", "--wav-out", ""},
      {"speak", "--parent", "1", "extra"},
  };
  for (const auto& arguments : refused) {
    std::string shown;
    // Brackets around each argument make an empty one visible in the failure message.
    for (const auto& argument : arguments) shown += "[" + argument + "]";
    EXPECT_FALSE(parse_options(arguments).has_value()) << shown;
  }
}

}  // namespace
}  // namespace corvane::speech_program
