// broker-stub: the brokers' stand-in as its own process, for other test
// programs and for trying the broker flows by hand. It takes no options. It
// prints its four base addresses as one JSON line, then serves until its
// standard input closes or it is told to stop (SIGINT, SIGTERM). Apps, tokens,
// scripts and the request log are reached over HTTP under /__stub/ on any of
// its listeners: register, issue, script, log, state, release, reset, wait.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "broker_stub.hpp"

int main(int argc, char** argv) {
  if (argc > 1) {
    std::fprintf(stderr, "broker-stub: unknown option: %s\n", argv[1]);
    return 2;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);  // before any thread starts
  const int signals = signalfd(-1, &stop_signals, SFD_CLOEXEC);

  try {
    corvane::test::BrokerStub stub;
    std::printf("%s\n", stub.bases().dump().c_str());
    std::fflush(stdout);
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    char buffer[256];
    for (;;) {
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) break;
      if (fds[0].revents != 0 && read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    stub.stop();
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "broker-stub: %s\n", failure.what());
    return 1;
  }
  return 0;
}
