#pragma once
// Running the program again in the same process: the executable's path is taken
// at start-up, because after an update /proc/self/exe names the replaced (deleted)
// file, while the path leads to the new one.
#include <string>
#include <vector>

namespace corvane::platform {

struct SelfImage {
  std::string path;               // the resolved executable path at start-up
  std::vector<std::string> argv;  // the original arguments, argv[0] included
};

SelfImage capture_self_image(int argc, char** argv);

// Replaces the process with the program at the captured path. Returns only on
// failure, with the system's text.
std::string exec_self(const SelfImage& image);

}  // namespace corvane::platform
