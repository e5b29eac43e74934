#pragma once
// The updater record: the state shown to the user, the offer of the last good
// check, the cancel signal of a running install and the two latches other areas
// read. One per process, under its own lock (held only for field updates).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updates/receipt.hpp"
#include "json/page_json.hpp"

namespace corvane::updates {

enum class UpdatePhase { Idle, Checking, Available, Downloading, Verifying, Stopping, Installing, UpToDate, Failed, Cancelled };

std::string_view update_phase_name(UpdatePhase phase);

struct UpdateState {
  std::uint64_t revision = 0;
  UpdatePhase phase = UpdatePhase::Idle;
  bool retiring = false;  // in a snapshot: the latch at that moment
  bool user_initiated = false;
  std::optional<std::string> offer_id;
  std::optional<std::string> version;
  std::optional<std::uint64_t> build;
  std::string notes;
  std::string current_version;
  std::uint64_t current_build = 0;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::string> detail;

  friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

// All thirteen members in their order, absent values as null.
PageJson update_state_json(const UpdateState& state);

// The release as the update service described it.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // Base64 of the artifact's minisign signature file
  nlohmann::json raw;     // the whole description, receipt members included
};

struct UpdateOffer {
  Release release;
  Receipt receipt;
  std::string key_text;
};

// A one-way cancel flag with wake-ups for whoever waits on it.
class CancelSignal {
 public:
  bool cancelled() const { return cancelled_.load(); }
  void cancel();
  // Runs `wake` on cancel (at once when already cancelled). Never under the updater lock.
  void on_cancel(std::function<void()> wake);

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::vector<std::function<void()>> wakers_;
};

struct UpdateRecord {
  UpdateState state;  // its `retiring` is not kept; snapshots read the latch
  std::optional<UpdateOffer> offer;
  std::shared_ptr<CancelSignal> cancel;
  bool installing = false;
  bool retiring = false;  // set while an update is being installed; the core gate refuses meanwhile
};

}  // namespace corvane::updates
