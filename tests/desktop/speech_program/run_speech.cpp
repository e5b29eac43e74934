/*
 * Starts the built corvane-speech once, the way the host does, with the test process named as its
 * parent. The whole input is written to a temp file that becomes the child's standard input, and
 * standard output goes to another file that is read back after exit. The child inherits the test's
 * environment with the extra entries appended. After two minutes without an exit the child is
 * killed, and no exit code is reported.
 */
#include "run_speech.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "crypto/base64.hpp"
#include "platform/process_launcher.hpp"
#include "support/child_process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

extern char** environ;

namespace corvane::test {

SpeechRun run_speech(std::vector<std::string> arguments, std::string_view input,
                     const std::vector<std::string>& environment) {
  TempDir dir;
  const auto in_path = dir.path() / "in";
  const auto out_path = dir.path() / "out";
  {
    const int fd = ::open(in_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ::write(fd, input.data(), input.size());
    ::close(fd);
  }
  const int in_fd = ::open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);

  platform::LaunchOptions options;
  options.argv = {(bin_dir() / "corvane-speech").string()};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  // Adds the test's own pid as the parent only when the caller did not pass --parent, so tests can
  // name a different parent.
  if (std::find(arguments.begin(), arguments.end(), "--parent") == arguments.end()) {
    options.argv.push_back("--parent");
    options.argv.push_back(std::to_string(::getpid()));
  }
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.emplace_back(*entry);
  // Extra entries come after the inherited ones, so they are the later duplicates of any
  // same-named variable.
  env.insert(env.end(), environment.begin(), environment.end());
  options.environment = env;
  // Maps the opened files onto the child's standard input and output.
  options.descriptors = {{in_fd, 0}, {out_fd, 1}};
  auto child = platform::launch_process(options);
  ::close(in_fd);
  ::close(out_fd);
  if (!child) return SpeechRun{std::nullopt, "launch failed: " + child.error().text};
  auto status = child->wait_for(std::chrono::minutes(2));
  if (!status) {
    // A hung child is killed and then waited for, so no process is left behind; whatever it wrote
    // so far is still returned.
    child->signal(SIGKILL);
    status = child->wait();
    return SpeechRun{std::nullopt, read_file(out_path)};
  }
  return SpeechRun{platform::exit_code(*status), read_file(out_path)};
}

std::string transcribe_input(const std::vector<std::string>& words, std::string_view wav) {
  // Builds the words line with the JSON library, so strings are escaped, then a line feed and the
  // WAV's Base64 with no trailing line feed.
  return nlohmann::json{{"words", words}}.dump() + "\n" + crypto::base64_encode(wav);
}

}  // namespace corvane::test
