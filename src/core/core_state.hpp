#pragma once
// The research core's record in the managed state: the supervisor's shared
// record, its command channels, the timing it runs with and whether the core is
// wanted. The set-up registers it.
#include <atomic>
#include <memory>

#include "app/app.hpp"
#include "async/guarded.hpp"
#include "core/core_record.hpp"
#include "core/core_timing.hpp"
#include "core/supervisor_channel.hpp"

namespace corvane::core {

struct CoreState {
  explicit CoreState(CoreTiming timing) : core_timing(timing) {}

  std::shared_ptr<CoreRecord> core = std::make_shared<CoreRecord>();
  Guarded<SupervisorChannels> supervisor_channels;
  Guarded<CoreTiming> core_timing;
  std::atomic<bool> core_enabled{false};
};

// CoreState with the built-in timing contract; a contract value outside 1..60 is a fatal stop.
std::shared_ptr<CoreState> build_core_state();

// A second registration is refused; the first record stays.
void register_core_state(StateStore& store);

// Throws std::logic_error before the set-up has registered it.
CoreState& core_state(const AppHandle& app);

}  // namespace corvane::core
