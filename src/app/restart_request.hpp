#pragma once
// A request to run the program again after an update: the shell leaves through its
// ordinary exit path, and main() then replaces the process with the program file
// as it is now on disk (see platform/self_exec.hpp).
#include "app/app.hpp"

namespace corvane {

void request_restart(const AppHandle& app);
bool restart_requested();

}  // namespace corvane
