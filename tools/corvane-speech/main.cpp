// corvane-speech: speaks or transcribes one request for the host, then exits.
// Any error ends it with a non-zero exit code; the host turns that into its
// own message, so nothing is printed for the user here.
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "options.hpp"
#include "speak.hpp"
#include "transcribe.hpp"

int main(int argc, char** argv) {
  // First of all: die with the host. The check after it catches a host that
  // was already gone before the signal was armed.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return 1;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  const auto options = corvane::speech_program::parse_options(arguments);
  if (!options) {
    std::fprintf(stderr, "corvane-speech: %s\n", options.error().c_str());
    return 2;
  }
  if (::getppid() != options->parent) return 1;
  // A host that closed its end of a pipe gives EPIPE, and so exit code 1.
  std::signal(SIGPIPE, SIG_IGN);
  return options->mode == corvane::speech_program::Mode::Speak ? corvane::speech_program::run_speak(*options)
                                                              : corvane::speech_program::run_transcribe(*options);
}
