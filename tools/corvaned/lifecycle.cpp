/*
 * Carries out scripted start-up behaviours read from a JSON section into a Lifecycle.
 * apply_lifecycle overwrites only the fields whose keys are present with the right type, so
 * defaults survive missing or mistyped keys. run_start writes start-up stderr text, may exit at
 * once, may fork processes that outlive the program, and may pass its stderr descriptor over a
 * Unix socket. announce prints the handshake lines after an optional delay and may start a timer
 * that ends the process.
 */
#include "lifecycle.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

#include "scenario.hpp"

namespace corvaned {
namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto n = ::write(fd, bytes.data(), bytes.size());
    // Gives up silently on the first failed or empty write.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // expanded again.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void record_tree_member(const std::filesystem::path& standin_dir, const char* role) {
  const auto path = standin_dir / "tree.jsonl";
  // Each process appends one JSON line with its role and pid to the same file, opened owner-only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  write_all(fd, nlohmann::json{{"role", role}, {"pid", ::getpid()}}.dump() + "\n");
  ::close(fd);
}

[[noreturn]] void stay_forever() {
  while (true) ::pause();
}

// A child that ignores SIGTERM, and a grandchild that leaves the session and is
// orphaned by a second fork: what a careless core might leave behind.
void spawn_tree(const std::filesystem::path& standin_dir) {
  // Each of the two long-lived members writes one byte after recording itself, so the parent
  // returns only once both lines are in tree.jsonl.
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  const auto signal_ready = [&] {
    write_all(ready[1], "x");
  };
  if (::fork() == 0) {
    ::signal(SIGTERM, SIG_IGN);
    record_tree_member(standin_dir, "sigterm-child");
    signal_ready();
    stay_forever();
  }
  if (::fork() == 0) {
    ::setsid();
    if (::fork() == 0) {
      record_tree_member(standin_dir, "orphan-grandchild");
      signal_ready();
      stay_forever();
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte;
  // Waits for two ready bytes and stops early if a read fails or reaches end of file.
  for (int members = 0; members < 2 && ::read(ready[0], &byte, 1) == 1; ++members) {
  }
  ::close(ready[0]);
}

void send_stderr(const std::string& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Paths longer than sun_path allows are truncated, and the copy always stays NUL-terminated.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    char byte = 'e';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    // SCM_RIGHTS passes descriptor 2 alongside one data byte, so the peer receives its own copy of
    // this process's stderr. A failed connect sends nothing.
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int stderr_fd = 2;
    std::memcpy(CMSG_DATA(header), &stderr_fd, sizeof stderr_fd);
    ::sendmsg(fd, &message, 0);
  }
  ::close(fd);
}

}  // namespace

void apply_lifecycle(Lifecycle& l, const nlohmann::json& section) {
  if (!section.is_object()) return;
  const auto text = [&](const char* key) -> std::optional<std::string> {
    if (section.contains(key) && section[key].is_string()) return section[key].get<std::string>();
    return std::nullopt;
  };
  const auto integer = [&](const char* key) -> std::optional<std::int64_t> {
    if (section.contains(key) && section[key].is_number_integer()) return section[key].get<std::int64_t>();
    return std::nullopt;
  };
  if (auto value = text("stderr_text")) l.stderr_at_start = *value;
  // The base64 variants are read after the plain text ones, so when both keys are given the base64
  // value wins.
  if (auto value = text("stderr_base64")) l.stderr_at_start = decode_base64(*value);
  if (auto value = integer("exit_at_start")) l.exit_at_start = static_cast<int>(*value);
  if (auto value = text("stdout_script")) l.stdout_script = *value;
  if (auto value = text("stdout_script_base64")) l.stdout_script = decode_base64(*value);
  if (auto value = integer("exit_after_ms")) l.exit_after_ms = *value;
  if (auto value = integer("handshake_delay_ms")) l.handshake_delay_ms = *value;
  if (auto value = integer("exit_code")) l.exit_code = static_cast<int>(*value);
  // Only a JSON boolean is accepted; 1 or "true" leave the default.
  if (section.contains("spawn_tree") && section["spawn_tree"].is_boolean()) l.spawn_tree = section["spawn_tree"];
  if (auto value = text("send_stderr_to")) l.send_stderr_to = *value;
}

void run_start(const Lifecycle& lifecycle, const std::optional<std::filesystem::path>& standin_dir) {
  // The stderr text is written before anything else, even when exit_at_start then ends the
  // process.
  write_all(2, lifecycle.stderr_at_start);
  if (lifecycle.exit_at_start) ::_exit(*lifecycle.exit_at_start);
  // The tree is spawned only when a directory is given to record it in.
  if (lifecycle.spawn_tree && standin_dir) spawn_tree(*standin_dir);
  if (lifecycle.send_stderr_to) send_stderr(*lifecycle.send_stderr_to);
}

void announce(const Lifecycle& lifecycle, const std::string& token, std::uint16_t port) {
  if (lifecycle.handshake_delay_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(lifecycle.handshake_delay_ms));
  }
  if (lifecycle.stdout_script) {
    const auto port_text = std::to_string(port);
    // Writes the script through the raw descriptor with {token} and {port} filled in; otherwise
    // the three default lines go through std::cout, flushed by endl.
    write_all(1, replace_all(replace_all(*lifecycle.stdout_script, "{token}", token), "{port}", port_text));
  } else {
    std::cout << "CORVANE_CONTROL_TOKEN=" << token << "\n"
              << "CORVANE_PORT=" << port << "\n"
              << "CORVANE_READY" << std::endl;
  }
  // A delay of 0 exits right after announcing, and a negative delay never exits. The detached
  // thread ends the whole process with exit_code.
  if (lifecycle.exit_after_ms >= 0) {
    std::thread([delay = lifecycle.exit_after_ms, code = lifecycle.exit_code] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      ::_exit(code);
    }).detach();
  }
}

}  // namespace corvaned
