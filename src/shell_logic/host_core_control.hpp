#pragma once
// The program's side of the CoreControl port: the supervisor's stop, reset and
// stopped report, the core's cancel registry and the brokers' login registry.
#include <memory>

#include "app/core_control.hpp"

namespace corvane {

std::shared_ptr<CoreControl> make_host_core_control();

}  // namespace corvane
