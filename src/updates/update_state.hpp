#pragma once
// The updater record's place in the managed state, registered by the set-up.
#include "app/app.hpp"
#include "async/guarded.hpp"
#include "updates/update_record.hpp"

namespace corvane::updates {

void register_update_record(StateStore& store);

// Throws std::logic_error before the set-up has registered it.
Guarded<UpdateRecord>& update_record(const AppHandle& app);

}  // namespace corvane::updates
