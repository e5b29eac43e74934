#pragma once
// The composition root of the managed state: every area's record, and the
// implementations of the ports that lower layers declare.
#include "app/state_store.hpp"

namespace corvane {

// The account state, the core's record and cancel registry, the updater record,
// the speech control, the broker connect settings and the core control port. Each record is registered only
// when none of its type is there yet, so a second call keeps the first ones.
void register_app_records(StateStore& store);

}  // namespace corvane
