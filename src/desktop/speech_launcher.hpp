#pragma once
// Runs the speech program once per request: `corvane-speech speak|transcribe
// --parent <host pid>`, input on its standard input, output read back from its
// standard output, raced against the request's stop signal and a deadline.
// The program and its whole process group are gone when a run answers.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "async/async_notify.hpp"

namespace corvane::speech {

struct SpeechJob {
  enum class Mode { Speak, Transcribe };
  Mode mode = Mode::Speak;
  std::string text;                // speak: UTF-8 text
  std::string pcm;                 // transcribe: 16 kHz mono 16-bit PCM
  std::vector<std::string> words;  // transcribe: the contextual strings
};

struct SpeechLaunchSettings {
  // Appended to the program's arguments (tests: --wav-out, --model-dir).
  std::vector<std::string> extra_arguments;
  // "NAME=value" entries added to the host's environment (tests: the audio sink).
  std::vector<std::string> extra_environment;
  std::chrono::milliseconds speak_deadline = std::chrono::seconds(600);
  std::chrono::milliseconds transcribe_deadline = std::chrono::seconds(65);
};

class SpeechLauncher {
 public:
  explicit SpeechLauncher(std::filesystem::path program, SpeechLaunchSettings settings = {});

  // `corvane-speech` in the directory of the running executable.
  static SpeechLauncher beside_host();

  const std::filesystem::path& program() const { return program_; }

  // The program's output text (empty for speak), or the failure's sentence.
  // Launch from a runtime worker: the program dies with the launching thread.
  boost::asio::awaitable<std::expected<std::string, std::string>> run(SpeechJob job,
                                                                      std::shared_ptr<core::AsyncLatch> stop) const;

 private:
  std::filesystem::path program_;
  SpeechLaunchSettings settings_;
};

}  // namespace corvane::speech
