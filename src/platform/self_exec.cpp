/*
 * Captures the running executable's resolved path and its arguments at start-up, so the process
 * can later replace itself through execv with that program and the same arguments.
 */
#include "platform/self_exec.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace corvane::platform {

SelfImage capture_self_image(int argc, char** argv) {
  SelfImage image;
  std::error_code error;
  const auto resolved = std::filesystem::read_symlink("/proc/self/exe", error);
  // When /proc/self/exe cannot be read, argv[0] serves as the path, and it is empty when there are
  // no arguments.
  image.path = error ? std::string(argc > 0 ? argv[0] : "") : resolved.string();
  for (int i = 0; i < argc; ++i) image.argv.emplace_back(argv[i]);
  return image;
}

std::string exec_self(const SelfImage& image) {
  if (image.path.empty() || image.argv.empty()) return "no program path was captured";
  std::vector<char*> argv;
  for (const auto& arg : image.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(image.path.c_str(), argv.data());
  return std::strerror(errno);
}

}  // namespace corvane::platform
