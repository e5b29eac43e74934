// Once with a real browser: Debian's Chromium, headless, loads the redirect
// address and must show the signed-in page. Its host resolver maps every name
// but 127.0.0.1 to nothing, so nothing else can be reached.
#include "auth/account_harness.hpp"
#include "support/browser_double.hpp"
#include "support/child_process.hpp"

namespace corvane::test {
namespace {

// The redirect is the attempt's own loopback redirect_uri with a made-up code and the state from
// the start address, so the listener accepts it and the stub answers the exchange.
TEST_F(AccountTest, ChromiumLoadingTheRedirectShowsTheSignedInPage) {
  const std::filesystem::path chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_FAIL() << "Debian's chromium package is needed for this test";
  FakeXdgOpen opener;
  AccountApp a(stub.base());
  stub.push("/v1/auth/exchange", StubReply::json(200, {{"token", "tok-chromium"}, {"email", "u@example.test"}}));
  const auto outcome = a.call("oauth_google_start");
  ASSERT_TRUE(outcome && outcome->is_string()) << shown(outcome);
  auto query = query_of(outcome->get<std::string>());
  const std::string redirect = query["redirect_uri"] + "?code=c-chromium&state=" + query["state"];

  TempDir profile;
  // The profile and HOME sit in a temporary directory so no existing profile is touched, and
  // --dump-dom puts the rendered page on standard output for the check below.
  ChildProcess browser(chromium,
                       {chromium.string(), "--headless=new", "--no-sandbox", "--disable-gpu", "--dump-dom",
                        "--user-data-dir=" + (profile.path() / "profile").string(),
                        "--disable-background-networking", "--disable-component-update", "--no-first-run",
                        "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", redirect},
                       {{"HOME", profile.path().string()}, {"PATH", "/usr/bin:/bin"}}, profile.path());
  // A browser still running after 120 s fails the test, with its standard error shown.
  const auto ended = browser.wait(std::chrono::seconds(120));
  ASSERT_TRUE(ended.has_value()) << browser.stderr_text();
  EXPECT_NE(browser.stdout_text().find("Signed in \xE2\x80\x94 you can return to Corvane now."), std::string::npos)
      << browser.stdout_text() << browser.stderr_text();
  bool completed = false;
  // Polls up to 1000 × 10 ms, about ten seconds, since the completion event may land after the
  // browser has exited.
  for (int i = 0; i < 1000 && !completed; ++i) {
    completed = !a.events("oauth://completed").empty();
    if (!completed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace corvane::test
