#include "app/fatal_stop.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace corvane {

[[noreturn]] void fatal_stop(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  // One write, so the line is never interleaved with another thread's output.
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
  // Other threads may still be running; skip static destructors they could be using.
  std::_Exit(101);
}

}  // namespace corvane
