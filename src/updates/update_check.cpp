/*
 * Runs one update check. `check_for_update` moves the record to Checking unless a check or an
 * install is already running, and emits the state. `run_check` then asks the service for a release
 * on the runtime's blocking pool. It verifies the signed receipt and requires it to match this
 * platform, the installed package kind and the described version. The download URL must equal the
 * receipt's expected location, and the release must be newer. Only then is an offer stored with a
 * fresh id. Any error text becomes the Failed phase, and the final state is emitted and returned.
 */
#include "updates/update_check.hpp"

#include "async/async_runtime.hpp"
#include "net/https_client.hpp"
#include "updates/receipt.hpp"
#include "updates/release_description.hpp"
#include "updates/release_rules.hpp"
#include "updates/update_state.hpp"
#include "updates/update_texts.hpp"
#include "updates/updater_settings.hpp"
#include "url/url.hpp"

namespace corvane::updates {
namespace {

using namespace std::chrono_literals;

enum class ServiceAnswer { NoRelease, Release, Unreachable };

struct CheckReply {
  ServiceAnswer answer = ServiceAnswer::Unreachable;
  std::optional<Release> release;
};

// Replaces each occurrence. The search resumes after the inserted value, so a value that contains
// the placeholder is not expanded again: fill("a{{x}}b", "x", "1") gives "a1b".
std::string fill(std::string text, std::string_view name, std::string_view value) {
  const std::string placeholder = "{{" + std::string(name) + "}}";
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

// Fills the target, arch, bundle_type and current_version placeholders of the endpoint path
// appended to the origin.
std::string check_address(const UpdaterSettings& settings, PackageKind kind) {
  std::string address = settings.origin + std::string(kUpdateEndpointPath);
  address = fill(std::move(address), "target", "linux");
  address = fill(std::move(address), "arch", "x86_64");
  address = fill(std::move(address), "bundle_type", package_kind_name(kind));
  return fill(std::move(address), "current_version", installed_version());
}

// No redirect, no proxy, verification on (the shared client's rules); 20 s, 1 MiB.
CheckReply ask_service(const UpdaterSettings& settings, PackageKind kind) {
  const net::HttpsClient client(net::HttpsClientSettings{settings.ca_bundle});
  net::HttpRequest request;
  request.url = check_address(settings, kind);
  request.headers.push_back({"X-Corvane-Build", std::to_string(installed_build())});
  request.deadline = 20s;
  request.body_limit = 1024 * 1024;
  const auto reply = client.send(request);
  // A default `CheckReply` means Unreachable. It covers a failed request, any status other than
  // 200 or 204, and an unreadable body.
  if (!reply) return {};
  if (reply->status == 204) return {ServiceAnswer::NoRelease, std::nullopt};
  if (reply->status != 200) return {};
  auto release = read_release_description(reply->body);
  if (!release) return {};
  return {ServiceAnswer::Release, std::move(release)};
}

// The described URL is compared in the parser's serialised form, so spellings the parser
// normalises compare equal; an unparsable URL becomes a mismatch.
std::optional<std::string> normal_form(std::string_view address) {
  const auto parsed = url::parse(address);
  if (!parsed) return std::nullopt;
  return parsed->serialize();
}

// Steps after the state turned to checking. Success leaves the phase upToDate or
// available; an error is the failure's detail.
boost::asio::awaitable<std::expected<void, std::string>> run_check(AppHandle app, UpdaterLock& record) {
  const UpdaterSettings& settings = updater_settings(app);
  const auto kind = installed_package_kind(settings.marker);
  if (!kind) co_return std::unexpected(kind.error());

  // Capturing by copy gives the blocking task its own copy of the settings and of the kind.
  auto ask = [settings, kind = *kind] { return ask_service(settings, kind); };
  CheckReply reply = co_await run_blocking(app->runtime(), std::move(ask));
  if (reply.answer == ServiceAnswer::Unreachable) co_return std::unexpected(std::string(texts::kUnreachable));
  if (reply.answer == ServiceAnswer::NoRelease) {
    set_update_phase(record, UpdatePhase::UpToDate);
    co_return std::expected<void, std::string>{};
  }
  // `ask_service` returns Release only together with a release, so the dereference holds here.
  Release& release = *reply.release;

  // Without a key no receipt can be verified, so the check fails before trying.
  if (settings.key_text.empty()) co_return std::unexpected(std::string(texts::kNoKey));
  auto receipt = verify_acceptance_receipt(release.raw, settings.key_text);
  if (!receipt) co_return std::unexpected(receipt.error());
  // The signature alone does not bind the receipt to this installation, so platform, package kind
  // and version are compared here.
  if (receipt->platform != kUpdatePlatform || receipt->package != *kind || receipt->version != release.version) {
    co_return std::unexpected(std::string(texts::kReceiptMismatch));
  }

  const auto origin = url::parse(settings.origin);
  const auto actual = normal_form(release.url);
  // Only the exact address built from the origin, the receipt version and the artifact is
  // accepted.
  if (!origin || !actual || expected_download_location(*origin, *receipt) != *actual) {
    co_return std::unexpected(std::string(texts::kUrlMismatch));
  }

  const auto newer = is_newer_update(receipt->version, receipt->build, installed_version(), installed_build());
  if (!newer) co_return std::unexpected(newer.error());
  // A release that is not newer ends as UpToDate, not as a failure.
  if (!*newer) {
    set_update_phase(record, UpdatePhase::UpToDate);
    co_return std::expected<void, std::string>{};
  }
  auto offer_id = new_offer_id();
  if (!offer_id) co_return std::unexpected(offer_id.error());
  // The offer keeps the release, the verified receipt and the key text used to verify it.
  set_update_available(record, UpdateOffer{std::move(release), std::move(*receipt), settings.key_text},
                       std::move(*offer_id));
  co_return std::expected<void, std::string>{};
}

}  // namespace

// The user-initiated latch is set even when no check starts. The caller then gets the current
// state, for example the running Checking state.
boost::asio::awaitable<UpdateState> check_for_update(AppHandle app, bool user_initiated) {
  auto& record = update_record(app);
  // Bumps the revision only when the reported version or build changed.
  set_installed_version(record, installed_version(), installed_build());
  const bool starts = record.with([&](UpdateRecord& r) {
    if (user_initiated && !r.state.user_initiated) {
      r.state.user_initiated = true;
      ++r.state.revision;
    }
    // One check at a time, and none while an install runs.
    if (r.installing || r.state.phase == UpdatePhase::Checking) return false;
    // Clears the detail, offer id and offer so that a previous failure or offer does not stay
    // current during the new check.
    ++r.state.revision;
    r.state.phase = UpdatePhase::Checking;
    r.state.detail.reset();
    r.state.offer_id.reset();
    r.offer.reset();
    return true;
  });
  const UpdateState started = snapshot_update_state(record);
  // Emitted even when no check starts, so the latch change is sent.
  emit_update_state(started);
  if (!starts) co_return started;

  auto outcome = co_await run_check(app, record);
  // Each failure text from `run_check` becomes the Failed phase with that text as its detail.
  if (!outcome) set_update_failed(record, std::move(outcome.error()));
  const UpdateState ended = snapshot_update_state(record);
  emit_update_state(ended);
  co_return ended;
}

}  // namespace corvane::updates
