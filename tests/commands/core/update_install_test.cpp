// The self-update driven as the page drives it: a check against the HTTPS update
// stub, then the install of the offer with a ready stand-in core in the test
// keyring; the installer is a test double or the testable install program.
#include <gtest/gtest.h>

#include <mutex>

#include "app/restart_request.hpp"
#include "auth/session_gate.hpp"
#include "core_host_harness.hpp"
#include "https_stub.hpp"
#include "release_maker.hpp"
#include "release_signer.hpp"
#include "support/temp_dir.hpp"
#include "updates/command_installer.hpp"
#include "updates/update_installer.hpp"
#include "updates/update_state.hpp"
#include "updates/update_texts.hpp"
#include "updates/updater_settings.hpp"

namespace corvane::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace texts = updates::texts;

constexpr const char* kCheckPath = "/updates/linux/x86_64/deb/0.2.18";

// The state's members in the order the page reads them, in every answer.
const std::vector<std::string> kStateMembers = {"revision",       "phase",        "retiring",   "userInitiated",
                                                "offerId",        "version",      "build",      "notes",
                                                "currentVersion", "currentBuild", "downloaded", "total",
                                                "detail"};

// Needs an ordered_json so that the names come back in the order they were sent, not sorted.
std::vector<std::string> member_names(const nlohmann::ordered_json& object) {
  std::vector<std::string> names;
  for (const auto& [name, value] : object.items()) names.push_back(name);
  return names;
}

// The install may run on a thread other than the test's, so the outcome and the calls are guarded
// by a mutex.
class RecordingInstaller final : public updates::UpdateInstaller {
 public:
  std::expected<void, updates::InstallError> install(const updates::Release& release, std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    calls_.push_back({release.version, std::string(bytes)});
    // A default-constructed outcome holds success, so the installer succeeds until fail_with is
    // called.
    return outcome_;
  }
  void fail_with(std::string text, updates::InstallError::Kind kind = updates::InstallError::Kind::Failed) {
    std::lock_guard lock(mutex_);
    outcome_ = std::unexpected(updates::InstallError{kind, std::move(text)});
  }
  std::vector<std::pair<std::string, std::string>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  std::expected<void, updates::InstallError> outcome_;
  std::vector<std::pair<std::string, std::string>> calls_;
};

std::size_t shutdowns() {
  std::size_t n = 0;
  for (const auto& record : standin_records("requests.jsonl")) {
    n += record.value("head", "").starts_with("POST /shutdown ");
  }
  return n;
}

class UpdateInstallTest : public CoreHostTest {
 protected:
  // An app whose updater asks the stub and installs through `installer`; signed in, core ready.
  std::unique_ptr<CoreHostApp> start_app(std::shared_ptr<updates::UpdateInstaller> installer,
                                         json scenario = {{"default", {{"record", true}}}}) {
    // The CA bundle is written from the stub's certificates so that the updater accepts the stub's
    // HTTPS connections.
    const auto bundle = write_ca_bundle(stub_.certificates(), dir_.path() / "ca.pem");
    // The settings and installer are registered in the state store while the app is being built,
    // so the updater uses the stub, the test's signing key and this installer.
    auto host = std::make_unique<CoreHostApp>(scenario, [&](StateStore& store) {
      updates::register_updater_settings(
          store, updates::UpdaterSettings{stub_.origin(), signer_.public_key_text(), updates::PackageMarker::Deb, bundle});
      updates::register_update_installer(store, installer);
    });
    sign_in(host->host());
    EXPECT_EQ(shown(host->call("core_ensure_started")), "answer null");
    return host;
  }

  // A download reply with status 0, the default, means serve the artifact itself with status 200.
  // Any other reply is routed unchanged, which lets a case send a broken download.
  void publish(const std::string& artifact, HttpsStubReply download = HttpsStubReply::empty(0)) {
    const auto fields = receipt_for(artifact);
    ReleaseMaker maker{signer_, stub_.origin()};
    // The release description is built and signed by signer_; calling publish again replaces both
    // routes.
    stub_.route("GET", kCheckPath, HttpsStubReply::text(200, maker.description(artifact, fields).dump()));
    const std::string path = "/download/v0.2.19/" + fields.artifact;
    stub_.route("GET", path, download.status == 0 ? HttpsStubReply::text(200, artifact) : std::move(download));
  }

  // Returns the offer id from a user-initiated check, or an empty string when the check failed or
  // gave no id.
  std::string offer(CoreHostApp& host) {
    const auto checked = host.call("update_check", {{"userInitiated", true}});
    EXPECT_TRUE(checked) << shown(checked);
    if (!checked) return {};
    EXPECT_EQ((*checked)["phase"], "available") << checked->dump();
    EXPECT_EQ(member_names(*checked), kStateMembers) << "update_check";
    return (*checked)["offerId"].is_string() ? (*checked)["offerId"].get<std::string>() : "";
  }

  std::vector<json> states(const CoreHostApp& host) const {
    std::vector<json> found;
    for (const auto& event : host.events("update://state")) found.push_back(event.payload);
    return found;
  }
  // Consecutive repeats are collapsed, so many progress states in a row count as one
  // "downloading".
  std::vector<std::string> phases(const CoreHostApp& host) const {
    std::vector<std::string> found;
    for (const auto& state : states(host)) {
      const std::string phase = state["phase"];
      if (found.empty() || found.back() != phase) found.push_back(phase);
    }
    return found;
  }

  // An install whose installer fails so: the detail, and the core brought back.
  void expect_installer_failure(updates::InstallError::Kind kind, const std::string& text, const std::string& detail) {
    auto installer = std::make_shared<RecordingInstaller>();
    installer->fail_with(text, kind);
    auto host = start_app(installer);
    publish(deb_shaped());
    const std::string offer_id = offer(*host);
    const auto answer = host->call("update_install", {{"offerId", offer_id}});
    EXPECT_EQ(shown(answer), "error " + json(detail).dump());
    EXPECT_EQ(installer->calls().size(), 1u);
    EXPECT_EQ(shutdowns(), 1u);
    // Two launches mean the original start plus the relaunch after the failed install.
    ASSERT_TRUE(eventually([&] { return standin_records("launches.jsonl").size() == 2u; }));
    const auto status = host->call("update_status");
    ASSERT_TRUE(status);
    EXPECT_EQ((*status)["phase"], "failed");
    EXPECT_EQ((*status)["detail"], detail);
    EXPECT_EQ((*status)["retiring"], false);
    // The core is usable again.
    EXPECT_EQ(shown(host->call("core_ensure_started")), "answer null");
  }

  TempDir dir_;
  HttpsStub stub_;
  ReleaseSigner signer_;
};

TEST_F(UpdateInstallTest, InstallsTheVerifiedReleaseAndAsksForARestart) {
  auto installer = std::make_shared<RecordingInstaller>();
  auto host = start_app(installer);
  // 300000 bytes sent at 60000 per 50ms arrive in five chunks, which gives several progress states
  // before the last, complete one.
  const std::string artifact = deb_shaped(std::string(300000, 'p'));
  publish(artifact, HttpsStubReply::text(200, artifact).trickle(60000, 50ms));
  const std::string offer_id = offer(*host);
  // Offer ids are 32 characters long.
  ASSERT_EQ(offer_id.size(), 32u);
  EXPECT_TRUE(host->host().core_ignited.load());  // set when the started core's connection was confirmed

  // send returns a future; on success the install asks for a restart instead of answering.
  auto answer = host->send("update_install", {{"offerId", offer_id}});
  ASSERT_TRUE(eventually([&] { return restart_requested(); }, 60s));
  EXPECT_EQ(answer.wait_for(200ms), std::future_status::timeout);  // the restart path never answers

  ASSERT_EQ(installer->calls().size(), 1u);
  EXPECT_EQ(installer->calls()[0].first, "0.2.19");
  EXPECT_EQ(installer->calls()[0].second, artifact);
  EXPECT_EQ(shutdowns(), 1u);
  EXPECT_FALSE(host->host().core_ignited.load());  // cleared by the install's own stop
  EXPECT_EQ(phases(*host), (std::vector<std::string>{"checking", "available", "downloading", "verifying", "stopping",
                                                     "installing"}));
  // Progress reports, the last one complete (their spacing is the download's own test).
  std::optional<json> last;
  for (const auto& state : states(*host)) {
    // Only downloading states with a numeric total are progress reports; the last one must count
    // every byte.
    if (state["phase"] == "downloading" && state["total"].is_number()) last = state;
  }
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["downloaded"], artifact.size());
  EXPECT_EQ((*last)["total"], artifact.size());
  // From stopping on, core use is refused with the update text (and the host command lock stays held).
  EXPECT_EQ(core::require_core_session(host->app()), std::unexpected(std::string(core::kUpdateInstallingText)));
  // The host command lock is still held, so a new core start stays pending rather than being
  // answered.
  EXPECT_EQ(host->send("core_ensure_started").wait_for(300ms), std::future_status::timeout);
}

TEST_F(UpdateInstallTest, AnInstallerFailureBringsTheCoreBack) {
  expect_installer_failure(updates::InstallError::Kind::Failed, "the installer exited with 126",
                           std::string(texts::kInstallerFailed));
}

// The user sees the package manager's own reason when it refused the package.
TEST_F(UpdateInstallTest, APackageManagerRefusalNamesItsReason) {
  // The package manager's text is placed after "The package manager refused the update: " and ends
  // with a full stop.
  expect_installer_failure(
      updates::InstallError::Kind::Refused, "corvane : Depends: libfoo (>= 2) but it is not installable",
      "The package manager refused the update: corvane : Depends: libfoo (>= 2) but it is not installable.");
}

TEST_F(UpdateInstallTest, RefusalsBeforeAnythingStarts) {
  auto installer = std::make_shared<RecordingInstaller>();
  auto host = start_app(installer);
  // An offer id of the right form that no check produced is refused with the offer-changed text.
  EXPECT_EQ(shown(host->call("update_install", {{"offerId", "0123456789abcdef0123456789abcdef"}})),
            "error " + json(std::string(texts::kOfferChangedCheckAgain)).dump());
  // An offer id that is not a string is refused with some text error, checked only by its opening.
  EXPECT_EQ(shown(host->call("update_install", {{"offerId", 5}})).substr(0, 7), "error \"");
  EXPECT_TRUE(installer->calls().empty());
  EXPECT_EQ(shutdowns(), 0u);
}

TEST_F(UpdateInstallTest, DownloadAndVerificationFailuresLeaveTheCoreRunning) {
  auto installer = std::make_shared<RecordingInstaller>();
  auto host = start_app(installer);
  const std::string artifact = deb_shaped();
  struct Case {
    const char* name;
    HttpsStubReply download;
    std::string_view detail;
  } cases[] = {
      {"no length stated", HttpsStubReply::close_delimited(200, artifact), texts::kInstallerFailed},
      {"206", HttpsStubReply::text(206, artifact), texts::kNoArtifact},
      {"302", HttpsStubReply::empty(302).with_header("Location", "/x"), texts::kNoArtifact},
      {"other length stated", HttpsStubReply::wrong_length(200, artifact, artifact.size() + 1), texts::kLengthDiffers},
      {"one byte too many", HttpsStubReply::close_delimited(200, artifact + "x"), texts::kTooLong},
      {"chunked body ending early", HttpsStubReply::chunked(200, artifact.substr(0, artifact.size() - 5), 7),
       texts::kNotVerified},
      {"tampered bytes", HttpsStubReply::text(200, std::string(artifact).replace(70, 1, "Z")), texts::kNotVerified},
      {"connection closed", HttpsStubReply::close(), texts::kDownloadNotStarted},
      {"cut off midway", HttpsStubReply::wrong_length(200, artifact.substr(0, 40), artifact.size()),
       texts::kInterrupted},
  };
  // The installer is set to fail, so any case that reaches it ends with the installer-failed text.
  installer->fail_with("kept out");
  // Each case publishes its download reply and checks again, so it installs against a fresh offer.
  for (auto& c : cases) {
    publish(artifact, c.download);
    const std::string offer_id = offer(*host);
    const auto answer = host->call("update_install", {{"offerId", offer_id}});
    EXPECT_EQ(shown(answer), "error " + json(std::string(c.detail)).dump()) << c.name;
  }
  // Only the first case reached the installer (and stopped the core once); the rest stopped nothing.
  EXPECT_EQ(installer->calls().size(), 1u);
  EXPECT_EQ(shutdowns(), 1u);
}

// A slow download is cancelled. The pending install then ends as cancelled, the installer is never
// called and the core is never stopped.
TEST_F(UpdateInstallTest, CancelWhileDownloadingEndsAtOnceAndLeavesTheCoreAlone) {
  auto installer = std::make_shared<RecordingInstaller>();
  auto host = start_app(installer);
  const std::string artifact = deb_shaped(std::string(200000, 'p'));
  // 200000 bytes at 1000 per 100ms take about twenty seconds, which leaves time to cancel partway
  // through.
  publish(artifact, HttpsStubReply::text(200, artifact).trickle(1000, 100ms));
  const std::string offer_id = offer(*host);
  auto answer = host->send("update_install", {{"offerId", offer_id}});
  ASSERT_TRUE(eventually([&] {
    auto status = host->call("update_status");
    return status && (*status)["phase"] == "downloading" && (*status)["downloaded"].get<std::uint64_t>() > 0;
  }));
  // A second install of the offer answers the state and starts nothing.
  const auto again = host->call("update_install", {{"offerId", offer_id}});
  ASSERT_TRUE(again) << shown(again);
  EXPECT_EQ((*again)["phase"], "downloading");
  const auto status = host->call("update_status");
  ASSERT_TRUE(status) << shown(status);
  const auto cancelled = host->call("update_cancel", {{"offerId", offer_id}});
  ASSERT_TRUE(cancelled) << shown(cancelled);
  EXPECT_EQ((*cancelled)["phase"], "cancelled");
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  const auto ended = answer.get();
  ASSERT_TRUE(ended) << shown(ended);
  EXPECT_EQ((*ended)["phase"], "cancelled");
  EXPECT_EQ(member_names(*again), kStateMembers) << "update_install while installing";
  EXPECT_EQ(member_names(*status), kStateMembers) << "update_status";
  EXPECT_EQ(member_names(*cancelled), kStateMembers) << "update_cancel";
  EXPECT_EQ(member_names(*ended), kStateMembers) << "update_install";
  EXPECT_TRUE(installer->calls().empty());
  EXPECT_EQ(shutdowns(), 0u);
  // Exactly one download request was made, so the second install did not start a download of its
  // own.
  EXPECT_EQ(stub_.requests_to("/download/v0.2.19/corvane_0.2.19_amd64.deb").size(), 1u);
  // Outside a cancellable phase the cancel is refused.
  EXPECT_EQ(shown(host->call("update_cancel", {{"offerId", offer_id}})),
            "error " + json(std::string(texts::kNotCancellable)).dump());
}

// A cancel during the stop lets the slow shutdown finish, then starts the core again instead of
// installing.
TEST_F(UpdateInstallTest, CancelWhileStoppingLetsTheStopFinishThenBringsTheCoreBack) {
  auto installer = std::make_shared<RecordingInstaller>();
  // The first core answers everything late, "/shutdown" included; the relaunched one at once.
  auto host = start_app(installer, {{"default", {{"record", true}}}, {"launches", {{"1", {{"stall_ms", 1500}}}}}});
  publish(deb_shaped());
  const std::string offer_id = offer(*host);
  auto answer = host->send("update_install", {{"offerId", offer_id}});
  ASSERT_TRUE(eventually([&] {
    auto status = host->call("update_status");
    return status && (*status)["phase"] == "stopping";
  }));
  const auto cancelled = host->call("update_cancel", {{"offerId", offer_id}});
  ASSERT_TRUE(cancelled) << shown(cancelled);
  EXPECT_EQ((*cancelled)["phase"], "cancelled");
  // "retiring" is still true because the cancel arrives while the core's shutdown has not yet
  // finished.
  EXPECT_EQ((*cancelled)["retiring"], true);
  ASSERT_EQ(answer.wait_for(60s), std::future_status::ready);
  const auto ended = answer.get();
  ASSERT_TRUE(ended) << shown(ended);
  EXPECT_EQ((*ended)["phase"], "cancelled");
  EXPECT_EQ((*ended)["retiring"], false);
  EXPECT_TRUE(installer->calls().empty());
  EXPECT_EQ(shutdowns(), 1u);
  // The stop happened once, and a second launch brought the core back with a live connection.
  EXPECT_EQ(standin_records("launches.jsonl").size(), 2u);
  EXPECT_TRUE(host->connection().has_value());
}

}  // namespace
}  // namespace corvane::test
