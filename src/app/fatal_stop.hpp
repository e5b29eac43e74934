#pragma once
// The end of a process that met a state it cannot go on from: one line on stderr and
// exit code 101. Never abort(), which would leave a core dump behind.
#include <string_view>

namespace corvane {

[[noreturn]] void fatal_stop(std::string_view message);

}  // namespace corvane
