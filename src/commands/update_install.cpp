/*
 * Runs the install of the offered update as one coroutine chain. update_install_command claims the
 * offer under the record's lock, copying it and storing a fresh cancel signal. run_install then
 * downloads on the blocking runtime with progress written into the record, verifies the bytes,
 * takes the host command lock, cancels core requests, sign-ins and speech, stops the core and, if
 * mark_installing allows it, hands the bytes to the installer. A successful install requests a
 * restart and waits for the process to end; a cancel or a failure resets the core supervisor,
 * releases the lock and starts the core again if it was running. The command finally clears the
 * install flags and emits the end state.
 */
#include "commands/update_install.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <stop_token>

#include "app/restart_request.hpp"
#include "async/async_runtime.hpp"
#include "auth/account_state.hpp"
#include "auth/session_gate.hpp"
#include "auth/sign_in_attempts.hpp"
#include "commands/command_outcomes.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/core_ready_gate.hpp"
#include "core/core_state.hpp"
#include "core/stop_core.hpp"
#include "desktop/speech_control.hpp"
#include "desktop/stop_speech.hpp"
#include "log/log.hpp"
#include "text/fill.hpp"
#include "updates/artifact_check.hpp"
#include "updates/artifact_download.hpp"
#include "updates/update_installer.hpp"
#include "updates/update_state.hpp"
#include "updates/update_texts.hpp"
#include "updates/updater_settings.hpp"

namespace corvane::commands {
namespace {

using updates::UpdatePhase;
using updates::UpdaterLock;
using Outcome = std::expected<void, std::string>;

// Emits the record's current snapshot; called after each phase change so listeners follow the
// steps.
void emit_now(UpdaterLock& record) { updates::emit_update_state(updates::snapshot_update_state(record)); }

// A fresh supervisor for the next start, the lock released, and the core started
// again when it was running and the session still allows it.
boost::asio::awaitable<Outcome> restart_core_after_update(AppHandle app, AsyncMutex::Guard guard, bool was_running) {
  // The supervisor is reset before the command lock is released; the session check and the start
  // happen after it.
  core::reset_core_supervisor(core::core_state(app));
  guard.unlock();
  if (!was_running) co_return Outcome{};
  auto check = [app] { return core::require_core_session(app); };
  auto gate = co_await run_blocking(app->runtime(), std::move(check));
  // Without a session the core stays down, and this counts as success rather than a failure.
  if (!gate) co_return Outcome{};
  auto started = co_await core::ensure_core_started_locked(app);
  co_return started;
}

// The refusal in one sentence: "The package manager refused the update: <reason>."
std::string package_manager_refusal(std::string_view reason) {
  std::string sentence = std::string(updates::texts::kPackageManagerRefused) + std::string(reason);
  // A reason that already ends in '.', '!' or '?' is kept as is; the reason "disk full" gets a
  // final period.
  if (!sentence.ends_with('.') && !sentence.ends_with('!') && !sentence.ends_with('?')) sentence += '.';
  return sentence;
}

// Waits until the process ends: a successful install answers nothing.
boost::asio::awaitable<void> wait_for_exit() {
  // A timer set to the largest time point never expires on its own; redirect_error keeps an
  // aborted wait from throwing.
  boost::asio::steady_timer never(co_await boost::asio::this_coro::executor);
  never.expires_at(boost::asio::steady_timer::time_point::max());
  boost::system::error_code ignored;
  co_await never.async_wait(boost::asio::redirect_error(boost::asio::use_awaitable, ignored));
}

// State that one install shares across its steps; record is a reference, so the run must not
// outlive the update record it came from.
struct InstallRun {
  AppHandle app;
  UpdaterLock& record;
  updates::UpdateOffer offer;
  std::shared_ptr<updates::CancelSignal> cancel;
};

boost::asio::awaitable<std::expected<std::string, std::string>> download(InstallRun& run) {
  const auto& settings = updates::updater_settings(run.app);
  updates::DownloadRequest request{run.offer.release.url, run.offer.receipt.bytes, settings.ca_bundle};
  // The stop source is shared with the cancel callback, so a cancel stops the transfer through the
  // download's stop token.
  auto stop = std::make_shared<std::stop_source>();
  run.cancel->on_cancel([stop] { stop->request_stop(); });
  UpdaterLock* record = &run.record;
  const std::uint64_t total = run.offer.receipt.bytes;
  // Each progress report bumps the revision and writes the received bytes and the receipt's total
  // under the record lock, then emits the snapshot after the lock is released.
  updates::DownloadProgress progress = [record, total](std::uint64_t received) {
    const auto snapshot = record->with([&](updates::UpdateRecord& r) {
      ++r.state.revision;
      r.state.downloaded = received;
      r.state.total = total;
      return updates::snapshot_of(r);
    });
    updates::emit_update_state(snapshot);
  };
  // The job holds its own copies of the request, the progress callback and the stop source,
  // because it runs on the blocking runtime.
  auto fetch = [request, progress, stop] { return updates::download_artifact(request, progress, stop->get_token()); };
  auto bytes = co_await run_blocking(run.app->runtime(), std::move(fetch));
  co_return bytes;
}

// Steps from the download to the installer. Success without a restart means cancelled.
boost::asio::awaitable<Outcome> run_install(InstallRun& run) {
  auto bytes = co_await download(run);
  // Cancel is checked before the download's result, so a download stopped by a cancel ends the run
  // as success, and the command then records it as Cancelled.
  if (run.cancel->cancelled()) co_return Outcome{};
  if (!bytes) co_return std::unexpected(bytes.error());

  updates::set_update_phase(run.record, UpdatePhase::Verifying);
  emit_now(run.record);
  // Raw pointers to the bytes and the offer are captured; both live in this frame and in run,
  // which stay alive across each awaited blocking call.
  const std::string* held = &*bytes;
  const updates::UpdateOffer* offer = &run.offer;
  auto verify = [held, offer] {
    return updates::verify_update_artifact(offer->receipt, *held, offer->release.signature, offer->key_text);
  };
  auto verified = co_await run_blocking(run.app->runtime(), std::move(verify));
  if (!verified) co_return std::unexpected(verified.error());
  // A cancel during verification also ends the run here, before anything has been stopped.
  if (run.cancel->cancelled()) co_return Outcome{};

  updates::set_update_phase(run.record, UpdatePhase::Stopping);
  emit_now(run.record);
  auto& host = auth::host_state(run.app);
  auto& core_state = core::core_state(run.app);
  const auto command_lock = host.command_lock;
  // The command lock is held from here until the core is brought back or the process ends, so
  // other holders of this lock wait while the core is down.
  auto guard = co_await command_lock->lock();
  const auto status = core::core_status_snapshot(*core_state.core);
  // Only starting or ready counts as running; in any other state the core is left down afterwards.
  const bool core_was_running = status.state == "starting" || status.state == "ready";
  // Everything that talks to the core is stopped before the core itself: pending core requests,
  // sign-ins and speech.
  core::cancel_all_core_requests(core::cancel_registry(run.app));
  co_await auth::cancel_pending_sign_ins(host);
  co_await speech::stop_speech_now(speech::speech_control(run.app));
  host.core_ignited.exchange(false);
  // The next start hydrates a fresh core; until then the core is not there to use.
  host.hydrated.exchange(false);
  // The core gets 20 seconds to stop; if stopping fails, the lock is released and the install
  // fails without the restart step.
  const std::chrono::seconds stop_deadline(20);
  auto stopped = co_await core::stop_core(core_state, stop_deadline);
  if (!stopped) {
    guard.unlock();
    co_return std::unexpected(stopped.error());
  }

  std::optional<std::string> detail;
  // mark_installing decides whether the installer runs; when it answers false, the phase becomes
  // Cancelled and the core is brought back.
  if (updates::mark_installing(run.record)) {
    emit_now(run.record);
    auto installer = updates::update_installer(run.app);
    auto install = [installer, held, offer]() -> std::expected<void, std::string> {
      try {
        auto installed = installer->install(offer->release, *held);
        if (installed) return {};
        // A refusal by the package manager is answered with its reason; any other installer error
        // is logged and replaced by a fixed text.
        if (installed.error().kind == updates::InstallError::Kind::Refused) {
          auto refusal = package_manager_refusal(installed.error().text);
          log::warn("update", "the installer could not finish: " + refusal);
          return std::unexpected(std::move(refusal));
        }
        log::warn("update", "the installer could not finish: " + installed.error().text);
        return std::unexpected(std::string(updates::texts::kInstallerFailed));
      } catch (const std::exception& e) {
        log::warn("update", std::string("the installer task failed: ") + e.what());
        return std::unexpected(std::string(updates::texts::kInstallerTaskFailed));
      }
    };
    // On success a restart is requested and the coroutine waits for the process to end instead of
    // answering.
    auto installed = co_await run_blocking(run.app->runtime(), std::move(install));
    if (installed) {
      log::info("update", "the update is installed; restarting");
      request_restart(run.app);
      co_await wait_for_exit();
    }
    detail = installed.error();
    updates::set_update_failed(run.record, *detail);
  } else {
    updates::set_update_phase(run.record, UpdatePhase::Cancelled);
  }

  // Both the failure path and the declined path clear the retiring mark before the core is brought
  // back.
  updates::clear_retiring(run.record);
  auto restarted = co_await restart_core_after_update(run.app, std::move(guard), core_was_running);
  if (!detail) co_return restarted;
  // When the install and the restart both fail, the two errors are joined as "<install error> Core
  // restart also failed: <start error>"; a cancel answers the restart's own result.
  if (!restarted) co_return std::unexpected(text::fill("{} Core restart also failed: {}", {*detail, restarted.error()}));
  co_return std::unexpected(*detail);
}

}  // namespace

boost::asio::awaitable<CommandOutcome> update_install_command(CommandContext context) {
  auto& record = updates::update_record(context.app);
  const std::string offer_id = context.args.text("offerId");
  enum class Start { Refused, Unchanged, Go };
  std::string_view refusal;
  std::optional<updates::UpdateOffer> offer;
  auto cancel = std::make_shared<updates::CancelSignal>();
  updates::UpdateState snapshot;
  // The offer is claimed under the record's lock: the checks and the switch to Downloading happen
  // in one step, so two install commands cannot both pass them.
  const Start start = record.with([&](updates::UpdateRecord& r) {
    if (!r.state.offer_id || *r.state.offer_id != offer_id) {
      refusal = updates::texts::kOfferChangedCheckAgain;
      return Start::Refused;
    }
    // An install already running is not an error: the caller gets the current snapshot and nothing
    // new starts.
    if (r.installing) {
      snapshot = updates::snapshot_of(r);
      return Start::Unchanged;
    }
    if (r.state.phase != UpdatePhase::Available) {
      refusal = updates::texts::kNotAvailable;
      return Start::Refused;
    }
    if (!r.offer) {
      refusal = updates::texts::kOfferGone;
      return Start::Refused;
    }
    offer = *r.offer;
    // The fresh signal goes into the record so that update_cancel_command can fire it.
    r.cancel = cancel;
    r.installing = true;
    r.state.user_initiated = true;
    r.state.phase = UpdatePhase::Downloading;
    r.state.downloaded = 0;
    r.state.total.reset();
    ++r.state.revision;
    snapshot = updates::snapshot_of(r);
    return Start::Go;
  });
  if (start == Start::Refused) co_return failed(std::string(refusal));
  if (start == Start::Unchanged) co_return updates::update_state_json(snapshot);
  updates::emit_update_state(snapshot);

  InstallRun run{context.app, record, std::move(*offer), cancel};
  auto result = co_await run_install(run);
  // A success after a cancel is recorded as Cancelled, and a failure is recorded as failed with
  // its text.
  if (result && cancel->cancelled()) updates::set_update_phase(record, UpdatePhase::Cancelled);
  if (!result) updates::set_update_failed(record, result.error());
  // Whatever happened, the installing, retiring and cancel fields are cleared in one locked step,
  // and the end state is emitted before the command answers.
  const auto ended = record.with([](updates::UpdateRecord& r) {
    ++r.state.revision;
    r.installing = false;
    r.retiring = false;
    r.cancel.reset();
    return updates::snapshot_of(r);
  });
  updates::emit_update_state(ended);
  if (!result) co_return failed(result.error());
  co_return updates::update_state_json(ended);
}

}  // namespace corvane::commands
