#pragma once
// The updater record's place in the managed state, registered by the set-up, and
// the helpers every change goes through. Each helper holds the updater lock for
// its own few field updates; none emits. Emission follows, outside the lock.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "async/guarded.hpp"
#include "updates/update_record.hpp"

namespace corvane::updates {

using UpdaterLock = Guarded<UpdateRecord>;

void register_update_record(StateStore& store);

// Throws std::logic_error before the set-up has registered it.
UpdaterLock& update_record(const AppHandle& app);

// The installed version and build, as this build reports them.
std::string installed_version();
std::uint64_t installed_build();

// 32 lower-case hexadecimal digits from the system's random source.
std::expected<std::string, std::string> new_offer_id();

// The notes cut to their first 8000 Unicode scalar values.
std::string cut_release_notes(std::string_view notes);

void set_installed_version(UpdaterLock& record, const std::string& version, std::uint64_t build);
// Stopping and installing set the retiring latch; nothing here clears it.
void set_update_phase(UpdaterLock& record, UpdatePhase phase);
void set_update_available(UpdaterLock& record, UpdateOffer offer, std::string offer_id);
void set_update_failed(UpdaterLock& record, std::string detail);
// False, and nothing changes, once the install was cancelled.
bool mark_installing(UpdaterLock& record);
void clear_retiring(UpdaterLock& record);
// Sets the latch; one revision when it turns.
void mark_user_initiated(UpdaterLock& record);
UpdateState snapshot_update_state(const UpdaterLock& record);
UpdateState snapshot_of(const UpdateRecord& record);

// "update://state" to every window; failures are ignored.
void emit_update_state(const UpdateState& snapshot);

}  // namespace corvane::updates
