// account-stub: the account-service stub in test mode as its own process, for
// other test programs and for trying the sign-in flows by hand. It takes no
// options. It prints its base address on one line, then serves until its
// standard input closes or it is told to stop (SIGINT, SIGTERM). Scripts,
// records and tokens are reached over HTTP under /__stub/: script, requests,
// reset, stateful, tokens, issue, live.
#include "scripted_account_stub.hpp"
#include "stub_frame.hpp"

int main(int argc, char** argv) {
  return corvane::test::run_stub_program<corvane::test::ScriptedAccountStub>(
      "account-stub", argc, argv, [](const corvane::test::ScriptedAccountStub& stub) { return stub.base(); });
}
