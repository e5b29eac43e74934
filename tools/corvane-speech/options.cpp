/*
 * Turns the arguments after the program name into Options. The first argument names the mode, and
 * the rest are read as name/value pairs, each name at most once. --parent is the only required
 * option, and the first problem found ends parsing with a message naming it.
 */
#include "options.hpp"

#include <charconv>
#include <limits>

namespace corvane::speech_program {
namespace {

// Accepts only a whole decimal number from 1 up to the largest pid_t. "0", "-5", "12a" and values
// that overflow long long all give none.
std::optional<pid_t> parse_pid(const std::string& text) {
  long long value = 0;
  const auto* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (value <= 0 || value > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(value);
}

}  // namespace

std::expected<Options, std::string> parse_options(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::unexpected("missing mode (speak or transcribe)");
  Options options;
  if (arguments[0] == "speak") {
    options.mode = Mode::Speak;
  } else if (arguments[0] == "transcribe") {
    options.mode = Mode::Transcribe;
  } else {
    return std::unexpected("unknown mode: " + arguments[0]);
  }
  bool have_parent = false;
  bool have_wav = false;
  bool have_model = false;
  // Steps two at a time, so ["speak","--parent","42","--wav-out","a.wav"] is read as two pairs. A
  // trailing name with no value is caught below.
  for (std::size_t i = 1; i < arguments.size(); i += 2) {
    const std::string& name = arguments[i];
    if (name != "--parent" && name != "--wav-out" && name != "--model-dir") {
      return std::unexpected("unknown option: " + name);
    }
    if (i + 1 >= arguments.size()) return std::unexpected(name + " needs a value");
    const std::string& value = arguments[i + 1];
    // The last branch can only be --model-dir, since the name was checked against the three
    // accepted names above.
    bool* seen = name == "--parent" ? &have_parent : name == "--wav-out" ? &have_wav : &have_model;
    if (*seen) return std::unexpected(name + " given twice");
    *seen = true;
    if (value.empty()) return std::unexpected(name + " is empty");
    if (name == "--parent") {
      const auto pid = parse_pid(value);
      if (!pid) return std::unexpected("--parent is not a process id: " + value);
      options.parent = *pid;
    } else if (name == "--wav-out") {
      options.wav_out = value;
    } else {
      options.model_dir = value;
    }
  }
  if (!have_parent) return std::unexpected("--parent is required");
  return options;
}

}  // namespace corvane::speech_program
