/*
 * Runs check_for_update against a local HTTPS stub and a test signing key. It then inspects the
 * returned UpdateState, the shared update record, the stub's request log and the state events the
 * app emitted. The fixture registers updater settings and the record, routes the check path to a
 * chosen reply, and runs each check as a coroutine on the app's io context while blocking on its
 * future.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <string>

#include "app/events.hpp"
#include "https_stub.hpp"
#include "release_maker.hpp"
#include "release_signer.hpp"
#include "support/command_harness.hpp"
#include "support/temp_dir.hpp"
#include "updates/update_check.hpp"
#include "updates/update_state.hpp"
#include "updates/update_texts.hpp"
#include "updates/updater_settings.hpp"

namespace corvane::updates {
namespace {

using test::HttpsStubReply;
using test::ReceiptFields;

// The path of the check request carries the platform, the package and the installed version.
constexpr const char* kCheckPath = "/updates/linux/x86_64/deb/0.2.18";

// An application whose updater asks the HTTPS stub, trusts its CA and the test key.
class UpdateCheckTest : public ::testing::Test {
 protected:
  UpdateCheckTest() { set_app_handle(t_.app); }

  // The key defaults to the signer's public key, and passing "" configures none. The CA bundle is
  // written into the temp dir so the updater trusts the stub's certificates.
  void configure(PackageMarker marker = PackageMarker::Deb, std::optional<std::string> key = std::nullopt) {
    register_updater_settings(t_.app->state(),
                              UpdaterSettings{stub_.origin(), key.value_or(signer_.public_key_text()), marker,
                                              test::write_ca_bundle(stub_.certificates(), dir_.path() / "ca.pem")});
    register_update_record(t_.app->state());
  }

  UpdateState check(bool user_initiated = true) {
    // get() blocks this thread until the coroutine ends, so the check relies on the runtime
    // serving the io context on another thread.
    auto done = boost::asio::co_spawn(t_.app->runtime().io(), check_for_update(t_.app, user_initiated),
                                      boost::asio::use_future);
    return done.get();
  }

  test::ReleaseMaker maker() const { return {signer_, stub_.origin()}; }

  // The stub offers this release description.
  void offer(const nlohmann::ordered_json& description) {
    // Each call replaces the reply for the check path, which lets the loops below reuse one
    // fixture.
    stub_.route("GET", kCheckPath, HttpsStubReply::text(200, description.dump(), "application/json"));
  }
  void offer_release(const ReceiptFields& fields, std::optional<std::string> notes = std::nullopt) {
    offer(maker().description(artifact_, fields, std::move(notes)));
  }

  std::vector<nlohmann::json> emitted_states() const {
    std::vector<nlohmann::json> states;
    for (const auto& call : t_.calls_of(ShellCall::Kind::EmitEvent)) {
      // Keeps only the payloads of state events, in emission order.
      if (call.name == "update://state") states.push_back(call.payload);
    }
    return states;
  }

  test::TestApp t_;
  corvane::test::TempDir dir_;
  test::HttpsStub stub_;
  test::ReleaseSigner signer_;
  // artifact_ must stay declared above good_, because members initialise in declaration order and
  // good_ is built from it.
  std::string artifact_ = test::deb_shaped();
  ReceiptFields good_ = test::receipt_for(artifact_);
};

TEST_F(UpdateCheckTest, ADevelopmentBuildHasNoChannelAndAsksNothing) {
  configure(PackageMarker::None);
  const auto state = check();
  EXPECT_EQ(state.phase, UpdatePhase::Failed);
  EXPECT_EQ(state.detail, texts::kNoChannel);
  EXPECT_TRUE(state.user_initiated);
  EXPECT_EQ(state.current_version, "0.2.18");
  EXPECT_EQ(state.current_build, 20u);
  // No request is made and just two events go out, so the missing channel is found before anything
  // is asked.
  EXPECT_TRUE(stub_.requests().empty());
  const auto events = emitted_states();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["phase"], "checking");
  EXPECT_EQ(events[1]["phase"], "failed");
}

TEST_F(UpdateCheckTest, NoReleaseIsUpToDateEvenWithoutAKey) {
  // A 204 reply ends UpToDate even with no key, because the key matters only once a release is
  // offered.
  configure(PackageMarker::Deb, "");
  stub_.route("GET", kCheckPath, HttpsStubReply::empty(204));
  const auto state = check(false);
  EXPECT_EQ(state.phase, UpdatePhase::UpToDate);
  EXPECT_FALSE(state.user_initiated);
  const auto seen = stub_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, kCheckPath);
  // The installed build travels in a header, and no Accept-Encoding header is sent.
  EXPECT_EQ(seen[0].header("X-Corvane-Build"), "20");
  EXPECT_FALSE(seen[0].header("Accept-Encoding"));
}

TEST_F(UpdateCheckTest, ASignedNewerReleaseIsOffered) {
  configure();
  offer_release(good_, std::string(9000, 'n'));
  const auto state = check();
  ASSERT_EQ(state.phase, UpdatePhase::Available) << state.detail.value_or("");
  ASSERT_TRUE(state.offer_id);
  EXPECT_EQ(state.offer_id->size(), 32u);
  EXPECT_EQ(state.version, "0.2.19");
  EXPECT_EQ(state.build, 21u);
  // 9000 characters of notes come back cut to 8000.
  EXPECT_EQ(state.notes, std::string(8000, 'n'));
  EXPECT_EQ(state.detail, std::nullopt);
  // The whole offer is kept in the record beside the state: the receipt, the release URL the maker
  // derives and the key text that checked it.
  update_record(t_.app).with([&](const UpdateRecord& r) {
    ASSERT_TRUE(r.offer);
    EXPECT_EQ(r.offer->receipt.sha256, good_.sha256);
    EXPECT_EQ(r.offer->release.url, maker().download_url(good_));
    EXPECT_EQ(r.offer->key_text, signer_.public_key_text());
  });
}

TEST_F(UpdateCheckTest, ReleasesThatAreNotNewerLeaveItUpToDate) {
  configure();
  ReceiptFields same_build = good_;
  // An equal build with a higher version, and then a higher build with a lower version, both count
  // as not newer.
  same_build.build = 20;
  offer_release(same_build);
  EXPECT_EQ(check().phase, UpdatePhase::UpToDate);
  ReceiptFields older = good_;
  older.version = "0.2.17";
  older.artifact = "corvane_0.2.17_amd64.deb";
  offer_release(older);
  EXPECT_EQ(check().phase, UpdatePhase::UpToDate);
}

TEST_F(UpdateCheckTest, EachRefusalEndsFailedWithItsText) {
  configure();
  auto fields = [&](auto change) {
    ReceiptFields f = good_;
    change(f);
    return f;
  };
  const auto good_description = maker().description(artifact_, good_);
  auto edited = [&](auto change) {
    nlohmann::ordered_json d = good_description;
    change(d);
    return d;
  };
  const std::string receipt_text = test::receipt_text(good_);
  // Any fault in the HTTP reply or its JSON reports kUnreachable: a redirect, a repeated member,
  // trailing text or a body shorter than its declared length. Receipt problems keep their own
  // texts. A receipt for another platform or package, or a description version that differs from
  // the receipt, gives kReceiptMismatch. A non-semantic version that agrees everywhere gives
  // kInvalidVersion.
  struct Case {
    const char* name;
    HttpsStubReply reply;
    std::string_view detail;
  } cases[] = {
      {"server error", HttpsStubReply::text(500, "no"), texts::kUnreachable},
      {"redirect", HttpsStubReply::empty(302).with_header("Location", stub_.origin() + "/elsewhere"), texts::kUnreachable},
      {"not JSON", HttpsStubReply::text(200, "<html>"), texts::kUnreachable},
      {"no url", HttpsStubReply::text(200, edited([](auto& d) { d.erase("url"); }).dump()), texts::kUnreachable},
      {"version a number", HttpsStubReply::text(200, edited([](auto& d) { d["version"] = 19; }).dump()),
       texts::kUnreachable},
      {"repeated member", HttpsStubReply::text(200, "{\"version\":\"x\"," + good_description.dump().substr(1)),
       texts::kUnreachable},
      {"trailing text", HttpsStubReply::text(200, good_description.dump() + "x"), texts::kUnreachable},
      {"cut off", HttpsStubReply::wrong_length(200, good_description.dump(), good_description.dump().size() + 5),
       texts::kUnreachable},
      {"no receipt", HttpsStubReply::text(200, edited([](auto& d) { d.erase("receipt"); }).dump()), texts::kNoReceipt},
      {"no receipt signature", HttpsStubReply::text(200, edited([](auto& d) { d.erase("receipt_signature"); }).dump()),
       texts::kNoReceiptSignature},
      {"receipt signed by another key",
       HttpsStubReply::text(200, edited([&](auto& d) {
                                   d["receipt_signature"] = test::ReleaseSigner().signature_text(receipt_text);
                                 }).dump()),
       texts::kNotVerified},
      {"another platform",
       HttpsStubReply::text(200, maker().description(artifact_, fields([](auto& f) { f.platform = "windows-x86_64"; })).dump()),
       texts::kReceiptMismatch},
      {"another package",
       HttpsStubReply::text(200, maker().description(artifact_, fields([](auto& f) { f.package = "appimage"; })).dump()),
       texts::kReceiptMismatch},
      {"another version",
       HttpsStubReply::text(200, edited([](auto& d) { d["version"] = "0.2.20"; }).dump()), texts::kReceiptMismatch},
      {"another host",
       HttpsStubReply::text(200, edited([&](auto& d) {
                                   d["url"] = "https://elsewhere.test/download/v0.2.19/" + good_.artifact;
                                 }).dump()),
       texts::kUrlMismatch},
      {"version as its own segment",
       HttpsStubReply::text(200, edited([&](auto& d) {
                                   // The URL must equal the expected location exactly, so
                                   // splitting "v" and the version into two segments is refused
                                   // like another host.
                                   d["url"] = stub_.origin() + "/download/v/0.2.19/" + good_.artifact;
                                 }).dump()),
       texts::kUrlMismatch},
      {"version not semantic",
       HttpsStubReply::text(200, maker().description(artifact_, fields([](auto& f) {
                                                       f.version = "0.3";
                                                       f.artifact = "a.deb";
                                                     })).dump()),
       texts::kInvalidVersion},
  };
  for (auto& c : cases) {
    stub_.route("GET", kCheckPath, c.reply);
    const auto state = check();
    EXPECT_EQ(state.phase, UpdatePhase::Failed) << c.name;
    EXPECT_EQ(state.detail, c.detail) << c.name;
    EXPECT_EQ(state.offer_id, std::nullopt) << c.name;
  }
  // The redirect's target was never asked for.
  EXPECT_TRUE(stub_.requests_to("/elsewhere").empty());
}

TEST_F(UpdateCheckTest, AReleaseWithoutAKeyToCheckItFails) {
  // The empty key that still allowed the 204 case refuses a real offer with kNoKey.
  configure(PackageMarker::Deb, "");
  offer_release(good_);
  const auto state = check();
  EXPECT_EQ(state.phase, UpdatePhase::Failed);
  EXPECT_EQ(state.detail, texts::kNoKey);
}

TEST_F(UpdateCheckTest, TwoChecksAtOnceAskOnce) {
  configure();
  // The 300 ms delay keeps the first check in flight, and the spin below waits for Checking so the
  // second check surely overlaps it.
  stub_.route("GET", kCheckPath, HttpsStubReply::empty(204).after(std::chrono::milliseconds(300)));
  auto first = boost::asio::co_spawn(t_.app->runtime().io(), check_for_update(t_.app, false), boost::asio::use_future);
  while (snapshot_update_state(update_record(t_.app)).phase != UpdatePhase::Checking) std::this_thread::yield();
  const auto second = check(true);
  // The second check asks nothing and returns the running state with its own user-initiated flag
  // latched on. The stub sees one request in all.
  EXPECT_EQ(second.phase, UpdatePhase::Checking);
  EXPECT_TRUE(second.user_initiated);
  EXPECT_EQ(first.get().phase, UpdatePhase::UpToDate);
  EXPECT_EQ(stub_.requests().size(), 1u);
}

TEST_F(UpdateCheckTest, ACheckDuringAnInstallChangesOnlyTheInstalledVersionAndTheLatch) {
  configure();
  update_record(t_.app).with([](UpdateRecord& r) {
    // With an install running, the check keeps the phase and offer id and sends no request. A
    // revision of 2 counts the two fields it does change: the installed version and the
    // user-initiated latch.
    r.installing = true;
    r.state.phase = UpdatePhase::Downloading;
    r.state.offer_id = "0123456789abcdef0123456789abcdef";
  });
  const auto state = check(true);
  EXPECT_EQ(state.phase, UpdatePhase::Downloading);
  EXPECT_EQ(state.offer_id, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(state.current_version, "0.2.18");
  EXPECT_TRUE(state.user_initiated);
  EXPECT_EQ(state.revision, 2u);
  EXPECT_TRUE(stub_.requests().empty());
}

}  // namespace
}  // namespace corvane::updates
