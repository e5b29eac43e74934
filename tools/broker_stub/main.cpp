// broker-stub: the brokers' stand-in as its own process, for other test
// programs and for trying the broker flows by hand. It takes no options. It
// prints its four base addresses as one JSON line, then serves until its
// standard input closes or it is told to stop (SIGINT, SIGTERM). Apps, tokens,
// scripts and the request log are reached over HTTP under /__stub/ on any of
// its listeners: register, issue, script, log, state, release, reset, wait.
#include "broker_stub.hpp"
#include "stub_frame.hpp"

int main(int argc, char** argv) {
  return corvane::test::run_stub_program<corvane::test::BrokerStub>(
      "broker-stub", argc, argv, [](const corvane::test::BrokerStub& stub) { return stub.bases().dump(); });
}
