#pragma once
// Transcribe mode: reads the word list and the WAV from standard input,
// decodes one utterance with pocketsphinx and the en-us model, and writes the
// hypothesis without a line end ("" when nothing was recognised). Decoding
// stops feeding audio after 30 s of wall time and answers what it has.
#include <chrono>

#include "options.hpp"

namespace corvane::speech_program {

inline constexpr std::chrono::seconds kRecognitionLimit{30};

int run_transcribe(const Options& options);

}  // namespace corvane::speech_program
