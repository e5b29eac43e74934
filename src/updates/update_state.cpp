/*
 * Registers the updater record, the built-in settings and the pkexec installer in the managed
 * state. Every change to the record goes through the helpers below, each inside one `with` call,
 * and each visible change bumps `revision`. The retiring latch lives beside the state and is
 * copied into snapshots. Emission sends a snapshot and swallows any exception.
 */
#include "updates/update_state.hpp"

#include "app/events.hpp"
#include "corvane/version.hpp"
#include "crypto/random.hpp"
#include "text/utf8.hpp"
#include "updates/command_installer.hpp"
#include "updates/installed_build.hpp"
#include "updates/updater_settings.hpp"

namespace corvane::updates {

namespace {
constexpr std::size_t kNotesLimit = 8000;
constexpr std::string_view kStateEvent = "update://state";
}  // namespace

void register_update_record(StateStore& store) {
  // One updater record per state store.
  store.manage(std::make_shared<UpdaterLock>());
  // A test's own settings and installer, registered first, stay.
  register_updater_settings(store, built_in_updater_settings());
  register_update_installer(store, pkexec_installer());
}

UpdaterLock& update_record(const AppHandle& app) { return app->state().require<UpdaterLock>(); }

std::string installed_version() { return std::string(kVersion); }

std::uint64_t installed_build() { return installed_build_number(); }

std::expected<std::string, std::string> new_offer_id() { return crypto::random_hex(16); }

// Counts scalars with `decode_utf8_at` and cuts at a byte boundary. A zero-length decode advances
// one byte and counts as one scalar, so malformed bytes cannot stall the loop. With 9000 two-byte
// characters, `at` stops at 16000 bytes.
std::string cut_release_notes(std::string_view notes) {
  std::size_t scalars = 0;
  std::size_t at = 0;
  while (at < notes.size() && scalars < kNotesLimit) {
    const auto decoded = text::decode_utf8_at(notes, at);
    at += decoded.length == 0 ? 1 : decoded.length;
    ++scalars;
  }
  return std::string(notes.substr(0, at));
}

void set_installed_version(UpdaterLock& record, const std::string& version, std::uint64_t build) {
  record.with([&](UpdateRecord& r) {
    // An unchanged installation leaves the revision alone, so repeated checks do not bump it for
    // nothing.
    if (r.state.current_version == version && r.state.current_build == build) return;
    ++r.state.revision;
    r.state.current_version = version;
    r.state.current_build = build;
  });
}

void set_update_phase(UpdaterLock& record, UpdatePhase phase) {
  record.with([&](UpdateRecord& r) {
    // The latch is only set here; `clear_retiring` is what resets it.
    if (phase == UpdatePhase::Stopping || phase == UpdatePhase::Installing) r.retiring = true;
    ++r.state.revision;
    r.state.phase = phase;
  });
}

void set_update_available(UpdaterLock& record, UpdateOffer offer, std::string offer_id) {
  // The notes are cut before taking the lock, so only field updates happen under it.
  std::string notes = offer.release.notes ? cut_release_notes(*offer.release.notes) : std::string();
  record.with([&](UpdateRecord& r) {
    ++r.state.revision;
    r.state.phase = UpdatePhase::Available;
    r.state.offer_id = std::move(offer_id);
    r.state.version = offer.receipt.version;
    r.state.build = offer.receipt.build;
    r.state.notes = std::move(notes);
    r.offer = std::move(offer);
  });
}

void set_update_failed(UpdaterLock& record, std::string detail) {
  record.with([&](UpdateRecord& r) {
    ++r.state.revision;
    r.state.phase = UpdatePhase::Failed;
    r.state.detail = std::move(detail);
  });
}

bool mark_installing(UpdaterLock& record) {
  return record.with([](UpdateRecord& r) {
    // Refuses when the running install's signal has fired or the phase is already Cancelled.
    if ((r.cancel && r.cancel->cancelled()) || r.state.phase == UpdatePhase::Cancelled) return false;
    ++r.state.revision;
    r.state.phase = UpdatePhase::Installing;
    return true;
  });
}

void clear_retiring(UpdaterLock& record) {
  record.with([](UpdateRecord& r) { r.retiring = false; });
}

void mark_user_initiated(UpdaterLock& record) {
  record.with([](UpdateRecord& r) {
    if (r.state.user_initiated) return;
    r.state.user_initiated = true;
    ++r.state.revision;
  });
}

// The record's own `state.retiring` is not kept, so the latch value overrides it.
UpdateState snapshot_of(const UpdateRecord& record) {
  UpdateState snapshot = record.state;
  snapshot.retiring = record.retiring;
  return snapshot;
}

UpdateState snapshot_update_state(const UpdaterLock& record) {
  return record.with([](const UpdateRecord& r) { return snapshot_of(r); });
}

void emit_update_state(const UpdateState& snapshot) {
  // Any exception from emitting is dropped, so a failed emit cannot end a check or an install
  // step.
  try {
    emit_app_event(kStateEvent, update_state_json(snapshot));
  } catch (...) {
  }
}

}  // namespace corvane::updates
