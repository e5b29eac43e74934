#pragma once
// Runs the built corvane-speech once with the given standard input, as the
// host does: the test process is its parent.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

struct SpeechRun {
  std::optional<int> exit_code;  // none: a signal ended it, or it was killed after two minutes
  std::string out;
};

// The test process is named as the parent unless `arguments` name one.
// `environment` entries ("NAME=value") are added to the test's own.
SpeechRun run_speech(std::vector<std::string> arguments, std::string_view input,
                     const std::vector<std::string>& environment = {});

// The transcribe input: the word list line, then the Base64 of the WAV.
std::string transcribe_input(const std::vector<std::string>& words, std::string_view wav);

}  // namespace corvane::test
