// speech_host_child <speech program> <PCM file>: transcribes the PCM with the
// program through the host's speech runner, on the runtime's own threads as
// the host does, and sleeps until it is killed.
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "async/async_runtime.hpp"
#include "desktop/speech_launcher.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: speech_host_child <speech program> <PCM file>\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  std::string pcm((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (pcm.empty()) return 2;

  corvane::AsyncRuntime runtime(2, 2);
  const corvane::speech::SpeechLauncher launcher(argv[1]);
  corvane::speech::SpeechJob job;
  job.mode = corvane::speech::SpeechJob::Mode::Transcribe;
  job.pcm = std::move(pcm);
  boost::asio::co_spawn(runtime.io(), launcher.run(std::move(job), std::make_shared<corvane::core::AsyncLatch>()),
                        boost::asio::detached);
  for (;;) ::pause();
}
