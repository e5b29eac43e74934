#include "support/standin_core.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/process_identity.hpp"
#include "support/child_process.hpp"
#include "support/json_lines.hpp"
#include "support/sealed_runtime.hpp"

extern char** environ;

namespace corvane::test {

namespace fs = std::filesystem;

namespace {

// Reads lines from the pipe until the ready line (at most 8 KiB).
std::vector<std::string> read_handshake(int fd) {
  // Stops at the ready line, at end of file, at a read error, or once 8192 bytes have gathered.
  std::string text;
  char buffer[512];
  while (text.find("CORVANE_READY\n") == std::string::npos && text.size() < 8192) {
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

char state_of(pid_t pid) {
  // The state letter follows the last ')' and one space in /proc/<pid>/stat; searching from the
  // end copes with a command name that itself holds ')'. A missing or short file answers '?'.
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto paren = text.rfind(')');
  return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
}

}  // namespace

StandinCore::StandinCore(StandinOptions options) {
  if (options.scenario) {
    fs::create_directories(data_.path() / "standin");
    write_file(data_.path() / "standin/scenario.json", options.scenario->dump());
  }
  const auto executable = options.executable.value_or(built_runtime_dir() / "corvaned/corvaned");

  int out[2];
  // O_CLOEXEC keeps both pipe ends out of the child, except the write end that dup2 installs as
  // its stdout.
  if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  const std::string data_env = "CORVANE_DATA_DIR=" + data_.path().string();
  const char* path = std::getenv("PATH");
  const std::string path_env = std::string("PATH=") + (path ? path : "/usr/bin:/bin");
  std::vector<char*> env = {const_cast<char*>(data_env.c_str()), const_cast<char*>(path_env.c_str()), nullptr};
  std::string program = executable.string();
  std::vector<char*> argv = {program.data(), const_cast<char*>("--launch-id"), options.launch_id.data(), nullptr};
  const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start the stand-in core");
  }
  const auto lines = read_handshake(out[0]);
  ::close(out[0]);

  connection_.launch_id = options.launch_id;
  connection_.pid = static_cast<std::uint32_t>(pid_);
  for (const auto& line : lines) {
    // 22 and 13 are the lengths of the two prefixes, so only the values remain.
    if (line.starts_with("CORVANE_CONTROL_TOKEN=")) connection_.control_token = line.substr(22);
    if (line.starts_with("CORVANE_PORT=")) connection_.port = static_cast<std::uint16_t>(std::stoul(line.substr(13)));
  }
  // Accepts exactly three lines ending in CORVANE_READY, with a token and a non-zero port among
  // them.
  if (lines.size() != 3 || lines[2] != "CORVANE_READY" || connection_.control_token.empty() || connection_.port == 0) {
    throw std::runtime_error("the stand-in core did not complete its handshake");
  }
  const auto identity = core::core_process_identity(connection_.pid);
  if (!identity) throw std::runtime_error(identity.error());
  // The start time goes into the connection along with the pid.
  connection_.creation_time = identity->creation_time;
}

StandinCore::~StandinCore() {
  // After kill_and_leave_zombie the child is still unreaped, so this kill does no harm and the
  // waitpid clears the zombie.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::vector<nlohmann::json> StandinCore::recorded_requests() const {
  return read_json_lines(data_.path() / "standin/requests.jsonl");
}

void StandinCore::kill_and_leave_zombie() {
  ::kill(pid_, SIGKILL);
  // Bounded, so a process that never dies fails the test instead of hanging it.
  if (!eventually([&] { return state_of(pid_) == 'Z'; }, std::chrono::seconds(60))) {
    throw std::runtime_error("the stand-in core outlived SIGKILL");
  }
}

int StandinCore::wait_for_exit() {
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Marks the child reaped, so the destructor does not signal it or wait on it again.
  reaped_ = true;
  return status;
}

}  // namespace corvane::test
