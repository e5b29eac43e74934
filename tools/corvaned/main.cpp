// corvaned, the stand-in research core: started by the host with "--launch-id <id>",
// it announces a control token and a loopback port on standard output, then serves
// the control-API routes with canned answers until "/shutdown" or until it is killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "exchange.hpp"
#include "lifecycle.hpp"
#include "recorder.hpp"
#include "scenario.hpp"

extern char** environ;

namespace {

using corvaned::Launch;
using corvaned::ServerContext;

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "corvaned: " << message << std::endl;
  std::exit(2);
}

// One core per data directory: the lock is held for the life of the process
// (close-on-exec, so no child inherits it) and dies with it.
void take_data_dir_lock(const char* data_dir) {
  const auto path = std::filesystem::path(data_dir) / ".corvaned.lock";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == ENOENT) return;  // no data directory yet: nothing to own
  if (fd < 0) fail("cannot open " + path.string() + ": " + std::strerror(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;  // kept open on purpose
  if (errno != EWOULDBLOCK) fail("cannot lock " + path.string() + ": " + std::strerror(errno));
  std::cerr << "corvaned: already running for this data directory" << std::endl;
  std::exit(3);
}

// 32 random bytes as unpadded base64url: 43 characters of [A-Za-z0-9_-].
std::string new_control_token() {
  unsigned char bytes[32];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) fail("no random source");
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string token;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const auto byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      token.push_back(alphabet[(buffer >> bits) & 0x3F]);
    }
  }
  if (bits > 0) token.push_back(alphabet[(buffer << (6 - bits)) & 0x3F]);
  return token;
}

// A TCP socket bound to an ephemeral port of 127.0.0.1 (IPv4 only), not yet listening.
int bound_socket(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) fail("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind failed");
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

std::filesystem::path own_directory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

nlohmann::json open_descriptors() {
  nlohmann::json fds = nlohmann::json::object();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_ec;
    const auto target = std::filesystem::read_symlink(entry.path(), link_ec);
    fds[entry.path().filename().string()] = link_ec ? "" : target.string();
  }
  return fds;
}

void record_launch(const corvaned::Recorder& recorder, int argc, char** argv) {
  if (!recorder.enabled()) return;
  nlohmann::json args = nlohmann::json::array();
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  nlohmann::json environment = nlohmann::json::object();
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    environment[text.substr(0, eq)] = eq == std::string::npos ? "" : text.substr(eq + 1);
  }
  std::error_code ec;
  recorder.append("launches.jsonl", {{"argv", args},
                                     {"cwd", std::filesystem::current_path(ec).string()},
                                     {"environment", environment},
                                     {"pid", ::getpid()},
                                     {"ppid", ::getppid()},
                                     {"pgid", ::getpgrp()},
                                     {"sid", ::getsid(0)},
                                     {"fds", open_descriptors()}});
}

// A forked child that holds a listener of its own: the port it reports belongs to
// another process than the one the host started. It accepts and holds connections.
std::uint16_t start_child_listener() {
  int ports[2];
  if (::pipe2(ports, O_CLOEXEC) != 0) fail("pipe failed");
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) fail("fork failed");
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);
    std::uint16_t port = 0;
    const int fd = bound_socket(port);
    ::listen(fd, SOMAXCONN);
    [[maybe_unused]] auto w = ::write(ports[1], &port, sizeof port);
    std::vector<int> held;
    while (true) {
      const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection >= 0) held.push_back(connection);
    }
  }
  ::close(ports[1]);
  std::uint16_t port = 0;
  if (::read(ports[0], &port, sizeof port) != sizeof port) fail("child listener did not start");
  ::close(ports[0]);
  return port;
}

void serve_in_thread(int fd, const ServerContext& context) {
  std::thread([fd, &context] { corvaned::serve_connection(fd, context); }).detach();
}

[[noreturn]] void accept_forever(int listener, const ServerContext& context) {
  const auto& s = context.launch_switches;
  std::mt19937_64 random(std::random_device{}());
  if (s.accept_delay_max_ms <= 0) {
    while (true) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) serve_in_thread(fd, context);
    }
  }
  // Delayed accepts: connections wait in the backlog, completed but not accepted.
  ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
  std::uniform_int_distribution<std::int64_t> delay(s.accept_delay_min_ms, s.accept_delay_max_ms);
  while (true) {
    pollfd ready{listener, POLLIN, 0};
    if (::poll(&ready, 1, -1) <= 0) continue;
    std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
    while (true) {
      const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      serve_in_thread(fd, context);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--launch-id" || std::string(argv[2]).empty()) {
    fail("usage: corvaned --launch-id <id>");
  }
  // A relative data directory would follow the working directory, which the host
  // sets to the sealed runtime: the stand-in's records must never land there.
  if (const char* data_dir = std::getenv("CORVANE_DATA_DIR");
      data_dir && *data_dir && !std::filesystem::path(data_dir).is_absolute()) {
    fail(std::string("CORVANE_DATA_DIR must be an absolute path: ") + data_dir);
  }
  std::signal(SIGPIPE, SIG_IGN);
  const Launch launch = corvaned::load_launch();
  const corvaned::Recorder recorder(launch.standin_dir, launch.switches.record);
  record_launch(recorder, argc, argv);  // before the lock: it lists what the host left open
  if (const char* data_dir = std::getenv("CORVANE_DATA_DIR"); data_dir && *data_dir && launch.switches.single_owner) {
    take_data_dir_lock(data_dir);
  }
  corvaned::run_start(launch.lifecycle, launch.standin_dir);

  static ServerContext context;
  context.token = new_control_token();
  context.answers_dir = own_directory() / "answers";
  context.launch_switches = launch.switches;
  context.recorder = &recorder;

  std::uint16_t port = 0;
  const int listener = bound_socket(port);
  const std::uint16_t announced = launch.switches.child_listener ? start_child_listener() : port;
  if (launch.switches.listen_delay_ms <= 0 && ::listen(listener, SOMAXCONN) != 0) fail("listen failed");

  corvaned::announce(launch.lifecycle, context.token, announced);

  if (launch.switches.listen_delay_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(launch.switches.listen_delay_ms));
    if (::listen(listener, SOMAXCONN) != 0) fail("listen failed");
  }
  accept_forever(listener, context);
}
