#include "core/loopback/loopback_peer.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process_identity.hpp"
#include "platform/unique_fd.hpp"

namespace corvane::core {
namespace {

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// One netlink socket per thread, kept for the thread's life: the proof runs for
// every request. Replies carry their request's sequence number, so one left over
// from an earlier query that ended early is skipped.
int diag_socket() {
  thread_local UniqueFd fd;
  if (!fd) fd = UniqueFd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  return fd.get();
}

std::uint32_t next_sequence() {
  thread_local std::uint32_t sequence = 0;
  return ++sequence;
}

bool send_request(int fd, const DiagRequest& request) {
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  return ::sendto(fd, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) ==
         static_cast<ssize_t>(sizeof request);
}

DiagRequest make_request(std::uint8_t family, std::uint16_t flags) {
  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST | flags;
  request.header.nlmsg_seq = next_sequence();
  request.body.sdiag_family = family;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  return request;
}

// Reads replies until the kernel is done, handing every socket record to `visit`.
// False on any error.
template <class Visit>
bool read_replies(int fd, std::uint32_t sequence, bool dump, Visit visit) {
  alignas(nlmsghdr) char buffer[16384];
  while (true) {
    const auto n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    auto remaining = static_cast<int>(n);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_seq != sequence) continue;
      if (header->nlmsg_type == NLMSG_DONE) return true;
      if (header->nlmsg_type == NLMSG_ERROR) return false;
      if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) continue;
      if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return false;
      visit(*static_cast<const inet_diag_msg*>(NLMSG_DATA(header)));
      if (!dump) return true;
    }
  }
}

// The state and inode of the core's end of this exact connection.
std::optional<inet_diag_msg> find_core_end(std::uint16_t core_port, std::uint16_t local_port) {
  const int fd = diag_socket();
  if (fd < 0) return std::nullopt;
  auto request = make_request(AF_INET, 0);
  request.body.idiag_states = 1u << TCP_ESTABLISHED;
  request.body.id.idiag_sport = htons(core_port);
  request.body.id.idiag_dport = htons(local_port);
  request.body.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
  request.body.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
  if (!send_request(fd, request)) return std::nullopt;
  std::optional<inet_diag_msg> found;
  if (!read_replies(fd, request.header.nlmsg_seq, false, [&](const inet_diag_msg& msg) { found = msg; })) {
    return std::nullopt;
  }
  return found;
}

// Inodes of every socket of either family listening on `port`; nullopt on error.
std::optional<std::vector<std::uint32_t>> listener_inodes(std::uint16_t port) {
  std::vector<std::uint32_t> inodes;
  for (const std::uint8_t family : {AF_INET, AF_INET6}) {
    const int fd = diag_socket();
    if (fd < 0) return std::nullopt;
    auto request = make_request(family, NLM_F_DUMP);
    request.body.idiag_states = 1u << TCP_LISTEN;
    request.body.id.idiag_sport = htons(port);
    if (!send_request(fd, request)) return std::nullopt;
    const bool ok = read_replies(fd, request.header.nlmsg_seq, true, [&](const inet_diag_msg& msg) {
      if (msg.idiag_state == TCP_LISTEN && ntohs(msg.id.idiag_sport) == port) inodes.push_back(msg.idiag_inode);
    });
    if (!ok) return std::nullopt;
  }
  return inodes;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

std::optional<std::uint32_t> socket_inode(std::string_view link) {
  constexpr std::string_view prefix = "socket:[";
  if (!link.starts_with(prefix) || !link.ends_with("]")) return std::nullopt;
  std::uint64_t inode = 0;
  const auto digits = link.substr(prefix.size(), link.size() - prefix.size() - 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), inode);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return static_cast<std::uint32_t>(inode);  // the kernel's socket diagnostics carry 32 bits
}

// The socket inode behind descriptor `name` of the directory `dir_fd`.
std::optional<std::uint32_t> inode_at(int dir_fd, const char* name) {
  char target[64];
  const auto length = ::readlinkat(dir_fd, name, target, sizeof target - 1);
  if (length <= 0) return std::nullopt;
  return socket_inode(std::string_view(target, static_cast<std::size_t>(length)));
}

// Where this thread's last proofs found the core's sockets. The core's kernel
// hands out its lowest free descriptor, so a new connection's socket mostly
// sits where the last one did: one look there spares reading the whole table.
struct FoundAt {
  std::uint32_t pid = 0;
  int fd = -1;
};
thread_local std::array<FoundAt, 2> recently_found;

void remember(std::uint32_t pid, int fd) {
  if (recently_found[0].pid == pid && recently_found[0].fd == fd) return;
  recently_found[1] = recently_found[0];
  recently_found[0] = FoundAt{pid, fd};
}

// Whether every inode of `wanted` is a socket among the open descriptors of
// `pid`. Looks where the last proofs found theirs first, then reads the table,
// stopping at the last one found: a core serving many connections has as many
// descriptors, and this runs for every request.
bool owns_sockets(std::uint32_t pid, std::vector<std::uint32_t> wanted) {
  // A copy: `remember` reorders the remembered places as they are looked at.
  const auto remembered = recently_found;
  for (const auto& found : remembered) {
    if (found.pid != pid || found.fd < 0) continue;
    const auto path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(found.fd);
    const auto inode = inode_at(AT_FDCWD, path.c_str());
    if (inode && std::erase(wanted, *inode) > 0) remember(pid, found.fd);
    if (wanted.empty()) return true;
  }
  const auto path = "/proc/" + std::to_string(pid) + "/fd";
  std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
  if (!dir) return false;
  const int dir_fd = ::dirfd(dir.get());
  while (!wanted.empty()) {
    const dirent* entry = ::readdir(dir.get());
    if (!entry) return false;
    if (entry->d_name[0] == '.') continue;
    const auto inode = inode_at(dir_fd, entry->d_name);
    if (inode && std::erase(wanted, *inode) > 0) remember(pid, std::atoi(entry->d_name));
  }
  return true;
}

bool same_process(std::uint32_t pid, std::uint64_t creation_time) {
  std::uint64_t now = 0;
  return process_creation_time(pid, &now) == 1 && now == creation_time;
}

bool connection_belongs_to(std::uint32_t pid, std::uint16_t core_port, std::uint16_t local_port) {
  const auto core_end = find_core_end(core_port, local_port);
  if (!core_end || core_end->idiag_state != TCP_ESTABLISHED) return false;
  if (core_end->idiag_inode != 0) return owns_sockets(pid, {core_end->idiag_inode});
  // Not accepted yet: whoever accepts it listens on the core port.
  const auto listeners = listener_inodes(core_port);
  if (!listeners || listeners->empty()) return false;
  if (std::find(listeners->begin(), listeners->end(), 0u) != listeners->end()) return false;
  return owns_sockets(pid, *listeners);
}

}  // namespace

// The start time is read after the descriptors, not before too: a pid taken by
// another process while they were read shows a start time the core's can never
// become again, so the one read after is what makes the answer the core's.
int verify_loopback_peer(std::uint32_t pid, std::uint64_t creation_time, std::uint16_t core_port,
                         std::uint16_t local_port) {
  if (!connection_belongs_to(pid, core_port, local_port)) return 0;
  return same_process(pid, creation_time) ? 1 : 0;
}

}  // namespace corvane::core
