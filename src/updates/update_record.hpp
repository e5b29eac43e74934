#pragma once
// The updater record kept in the application state. The self-update fills in
// the offer, the cancel signal and the rest of the state shown to the user.
#include <cstdint>
#include <string>

namespace corvane::updates {

struct UpdateState {
  std::uint64_t revision = 0;
  std::string phase = "idle";
};

struct UpdateRecord {
  UpdateState state;
  bool retiring = false;  // set while an update is being installed; the core gate refuses meanwhile
};

}  // namespace corvane::updates
