#pragma once
// Speak mode: reads the UTF-8 text from standard input, writes "S", speaks it
// with the default espeak-ng voice, writes "E". Answers the exit code.
#include "options.hpp"

namespace corvane::speech_program {

// The host sends at most 4000 characters, so at most 16000 bytes.
inline constexpr std::size_t kSpeakInputLimit = 16000;

int run_speak(const Options& options);

}  // namespace corvane::speech_program
