#pragma once
// The command line: `corvane-speech speak|transcribe --parent <pid>
// [--wav-out <file>] [--model-dir <dir>]`. Anything else is refused.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::speech_program {

enum class Mode { Speak, Transcribe };

inline const std::filesystem::path kDefaultModelDir = "/usr/share/pocketsphinx/model/en-us";

struct Options {
  Mode mode = Mode::Speak;
  pid_t parent = 0;
  // Speak into this WAV file instead of the audio output.
  std::optional<std::filesystem::path> wav_out;
  std::filesystem::path model_dir = kDefaultModelDir;
};

// `arguments` excludes the program name. The error says what was wrong.
std::expected<Options, std::string> parse_options(const std::vector<std::string>& arguments);

}  // namespace corvane::speech_program
