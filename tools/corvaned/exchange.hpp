#pragma once
// One HTTP/1.1 exchange of the stand-in core on an accepted connection: read the
// request, check the bearer token, map method and path to an op id through the
// control-API table, answer, close.
#include <filesystem>
#include <string>

#include "recorder.hpp"
#include "scenario.hpp"

namespace corvaned {

struct ServerContext {
  std::string token;
  std::filesystem::path answers_dir;
  Switches launch_switches;
  const Recorder* recorder = nullptr;
};

// Serves one connection and closes it. Answers "/shutdown" and then ends the process.
void serve_connection(int fd, const ServerContext& context);

}  // namespace corvaned
