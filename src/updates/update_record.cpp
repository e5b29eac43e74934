/*
 * Names each update phase for the page, turns a state snapshot into its JSON object, and
 * implements CancelSignal as an atomic flag plus wake-up callbacks guarded by a mutex.
 */
#include "updates/update_record.hpp"

namespace corvane::updates {

std::string_view update_phase_name(UpdatePhase phase) {
  switch (phase) {
    case UpdatePhase::Idle: return "idle";
    case UpdatePhase::Checking: return "checking";
    case UpdatePhase::Available: return "available";
    case UpdatePhase::Downloading: return "downloading";
    case UpdatePhase::Verifying: return "verifying";
    case UpdatePhase::Stopping: return "stopping";
    case UpdatePhase::Installing: return "installing";
    case UpdatePhase::UpToDate: return "upToDate";
    case UpdatePhase::Failed: return "failed";
    case UpdatePhase::Cancelled: return "cancelled";
  }
  // Reached only for a value outside the listed phases.
  return "idle";
}

PageJson update_state_json(const UpdateState& state) {
  // Maps an empty optional to JSON null, and otherwise to the contained value.
  auto optional = [](const auto& value) -> PageJson {
    if (!value) return nullptr;
    return *value;
  };
  PageJson out = PageJson::object();
  out["revision"] = state.revision;
  out["phase"] = update_phase_name(state.phase);
  out["retiring"] = state.retiring;
  out["userInitiated"] = state.user_initiated;
  out["offerId"] = optional(state.offer_id);
  out["version"] = optional(state.version);
  out["build"] = optional(state.build);
  // Notes are always a string, empty when there are none, never null.
  out["notes"] = state.notes;
  out["currentVersion"] = state.current_version;
  out["currentBuild"] = state.current_build;
  out["downloaded"] = state.downloaded;
  out["total"] = optional(state.total);
  out["detail"] = optional(state.detail);
  return out;
}

void CancelSignal::cancel() {
  // Wakers are swapped out under the mutex and run after it is released, so a waker can call back
  // into this signal without deadlocking. Each waker runs once, and a second cancel finds none.
  std::vector<std::function<void()>> wakers;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    wakers.swap(wakers_);
  }
  for (auto& wake : wakers) wake();
}

void CancelSignal::on_cancel(std::function<void()> wake) {
  {
    std::lock_guard lock(mutex_);
    // `cancelled_` is read under the same mutex that `cancel` holds while setting it. A concurrent
    // registration therefore either lands in the list before the swap or runs at once, and is
    // never lost.
    if (!cancelled_) {
      wakers_.push_back(std::move(wake));
      return;
    }
  }
  wake();
}

}  // namespace corvane::updates
