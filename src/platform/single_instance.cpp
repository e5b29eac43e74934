/*
 * Keeps one primary process per user. A non-blocking flock on a file in a private directory
 * decides which process is primary; that process binds a Unix socket and serves it on a thread,
 * and later launches send it their arguments and working directory. Each message is a 4-byte
 * big-endian length followed by JSON with "args" and "cwd", capped at kMaxHandoverBytes, and the
 * server answers with one kAck byte only after the message decodes. All reads and writes on a
 * connection poll against one deadline, and both ends refuse a peer whose SO_PEERCRED uid differs
 * from their own.
 */
#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "json/bounded_json.hpp"

namespace corvane::instance {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The client counts a launch as delivered only when it reads back exactly this byte.
constexpr char kAck = 1;

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Closes its descriptor on destruction, so the early error returns leak nothing; release() hands
// ownership on.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

std::expected<sockaddr_un, std::string> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto text = path.string();
  // sun_path must also hold the terminating NUL, so a path as long as the array is refused.
  if (text.size() >= sizeof address.sun_path) return std::unexpected("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // A failed getsockopt counts as a different user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

// Waits until fd is ready for the events or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  while (true) {
    // The remaining time is recomputed on every pass, so an EINTR retry never stretches the
    // overall deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

bool write_all(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a SIGPIPE that would end the
    // process.
    const auto written = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

bool read_exact(int fd, char* out, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    if (!wait_for(fd, POLLIN, deadline)) return false;
    const auto got = ::recv(fd, out, size, 0);
    if (got == 0) return false;
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::string frame(const std::string& body) {
  const auto size = static_cast<std::uint32_t>(body.size());
  std::string out(4, '\0');
  // The length is written big-endian: a 300-byte body gives the header bytes 0, 0, 1, 44.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
  return out + body;
}

// Reads one framed message of at most kMaxHandoverBytes within the deadline.
std::optional<std::string> read_frame(int fd, Clock::time_point deadline) {
  char header[4];
  if (!read_exact(fd, header, 4, deadline)) return std::nullopt;
  std::uint32_t size = 0;
  for (char c : header) size = (size << 8) | static_cast<unsigned char>(c);
  // The size is checked before anything is allocated, so a header claiming several gigabytes only
  // ends the read.
  if (size > kMaxHandoverBytes) return std::nullopt;
  std::string body(size, '\0');
  if (!read_exact(fd, body.data(), size, deadline)) return std::nullopt;
  return body;
}

}  // namespace

std::expected<fs::path, std::string> ensure_private_dir(const fs::path& dir) {
  // EEXIST is accepted; the checks that follow decide whether the existing entry is usable.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(dir.c_str()));
  struct stat info {};
  // lstat rather than stat, so a symlink standing in for the directory fails the S_ISDIR check
  // instead of being followed.
  if (::lstat(dir.c_str(), &info) != 0) return std::unexpected(errno_text(dir.c_str()));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(dir.string() + " is not a directory");
  if (info.st_uid != ::getuid()) return std::unexpected(dir.string() + " belongs to another user");
  // Setuid, setgid and sticky bits are compared too, so 01700 is refused just as 0755 is.
  if ((info.st_mode & 07777) != 0700) return std::unexpected(dir.string() + " is not private (mode 0700)");
  return dir;
}

std::expected<fs::path, std::string> prepare_instance_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return ensure_private_dir(fs::path(runtime) / "corvane");
  // For example, uid 1000 without XDG_RUNTIME_DIR gets /tmp/corvane-1000.
  return ensure_private_dir(fs::path("/tmp") / ("corvane-" + std::to_string(::getuid())));
}

std::expected<std::optional<InstanceLock>, std::string> InstanceLock::try_acquire(const fs::path& file) {
  // The flock lasts as long as this descriptor stays open; O_NOFOLLOW makes the open fail if the
  // path is a symlink.
  Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) return std::unexpected(errno_text(file.c_str()));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Another process holding the lock is not an error: the empty optional tells the caller it is
    // not the primary.
    if (errno == EWOULDBLOCK) return std::optional<InstanceLock>{};
    return std::unexpected(errno_text("flock"));
  }
  return std::optional<InstanceLock>(InstanceLock(fd.release()));
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::unique_ptr<InstanceServer>, std::string> InstanceServer::bind(const fs::path& socket_path) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return std::unexpected(errno_text("socket"));
  ::unlink(socket_path.c_str());  // a stale socket of an earlier primary; the lock proves it is gone
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return std::unexpected(errno_text("bind"));
  }
  if (::listen(fd.get(), 16) != 0) return std::unexpected(errno_text("listen"));
  int wake[2];
  // This pipe lets the destructor wake the serving thread out of its blocking poll.
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(errno_text("pipe"));
  return std::unique_ptr<InstanceServer>(new InstanceServer(fd.release(), wake[0], wake[1], socket_path));
}

InstanceServer::InstanceServer(int listen_fd, int wake_read, int wake_write, fs::path path)
    : listen_fd_(listen_fd), wake_read_(wake_read), wake_write_(wake_write), path_(std::move(path)) {}

InstanceServer::~InstanceServer() {
  // One byte on the wake pipe makes serve() return, and the join finishes before the descriptors
  // it polls are closed.
  if (thread_.joinable()) {
    const char byte = 0;
    [[maybe_unused]] auto ignored = ::write(wake_write_, &byte, 1);
    thread_.join();
  }
  ::close(listen_fd_);
  ::close(wake_read_);
  ::close(wake_write_);
  ::unlink(path_.c_str());
}

void InstanceServer::start(Callback callback) {
  // The thread captures this; the destructor's join keeps the server alive until serve() has
  // returned.
  thread_ = std::thread([this, callback = std::move(callback)] { serve(callback); });
}

void InstanceServer::serve(const Callback& callback) {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the wake pipe ends the loop, even while a connection is pending.
    if (fds[1].revents) return;
    Fd client(::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    // Failed accepts, other users' connections, unreadable frames and undecodable messages are all
    // dropped, and the client is closed without an acknowledgement.
    if (client.get() < 0) continue;
    if (!peer_is_same_user(client.get())) continue;
    // One deadline covers both reading the frame and writing the acknowledgement.
    const auto deadline = Clock::now() + kHandoverReadTimeout;
    auto message = read_frame(client.get(), deadline);
    if (!message) continue;
    auto handover = decode_handover(*message);
    if (!handover) continue;
    // The acknowledgement goes out before the callback runs, so the client is released while the
    // callback is still working; a failed write is ignored.
    write_all(client.get(), std::string_view(&kAck, 1), deadline);
    callback(std::move(*handover));
  }
}

std::expected<void, std::string> hand_over(const fs::path& socket_path, const Handover& handover,
                                           std::chrono::milliseconds retry_window) {
  auto address = socket_address(socket_path);
  if (!address) return std::unexpected(address.error());
  const auto message = frame(encode_handover(handover));
  // Only the body is measured, matching the limit read_frame applies on the server.
  if (message.size() - 4 > kMaxHandoverBytes) return std::unexpected(std::string("the arguments are too long to hand over"));

  const auto give_up = Clock::now() + retry_window;
  std::string last_error = "the running Corvane did not answer";
  while (true) {
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return std::unexpected(errno_text("socket"));
    // Connecting before the primary has bound fails, so the loop retries every 100 ms until
    // retry_window has passed.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      if (!peer_is_same_user(fd.get())) {
        // Once connected there is no retry: a failure to send, to receive or to get the right byte
        // is returned at once.
        return std::unexpected(std::string("the instance socket belongs to another user"));
      }
      // The primary reads only once its application exists; allow for its start-up.
      const auto deadline = Clock::now() + retry_window + kHandoverReadTimeout;
      char ack = 0;
      if (write_all(fd.get(), message, deadline) && read_exact(fd.get(), &ack, 1, deadline) && ack == kAck) return {};
      return std::unexpected(std::string("the running Corvane did not acknowledge the launch"));
    }
    last_error = errno_text("connect");
    if (Clock::now() >= give_up) return std::unexpected(last_error);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string encode_handover(const Handover& handover) {
  const nlohmann::json message = {{"args", handover.args}, {"cwd", handover.cwd}};
  // error_handler_t::replace puts U+FFFD in place of invalid UTF-8 instead of throwing, so any
  // argument bytes can be encoded.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<Handover, std::string> decode_handover(std::string_view message) {
  const auto parsed = corvane::json::parse_bounded(message);
  if (!parsed) return std::unexpected("malformed hand-over: " + parsed.error());
  try {
    const auto& json = *parsed;
    // at() and get() throw on a missing key or a wrong type, such as "args" not being an array of
    // strings, and the catch turns that into error text.
    return Handover{json.at("args").get<std::vector<std::string>>(), json.at("cwd").get<std::string>()};
  } catch (const std::exception& e) {
    return std::unexpected(std::string("malformed hand-over: ") + e.what());
  }
}

}  // namespace corvane::instance
