// account-stub: the account-service stub in test mode as its own process, for
// other test programs and for trying the sign-in flows by hand. It prints its
// base address on one line, then serves until its standard input closes or it
// is told to stop (SIGINT, SIGTERM). Scripts, records and tokens are reached
// over HTTP under /__stub/: script, requests, reset, stateful, tokens, issue, live.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "scripted_account_stub.hpp"

int main(int argc, char** argv) {
  if (argc != 1) {
    std::fprintf(stderr, "account-stub: unknown argument %s\nusage: account-stub (takes no arguments)\n", argv[1]);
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
    corvane::test::ScriptedAccountStub stub;
    std::printf("%s\n", stub.base().c_str());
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
    std::fprintf(stderr, "account-stub: %s\n", failure.what());
    return 1;
  }
  return 0;
}
