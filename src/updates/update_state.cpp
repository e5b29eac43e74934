#include "updates/update_state.hpp"

namespace corvane::updates {

void register_update_record(StateStore& store) { store.manage(std::make_shared<Guarded<UpdateRecord>>()); }

Guarded<UpdateRecord>& update_record(const AppHandle& app) { return app->state().require<Guarded<UpdateRecord>>(); }

}  // namespace corvane::updates
