#pragma once
// One running Corvane per user: the first launch holds a lock file and listens on
// a local socket beside it; a later launch hands its arguments and working
// directory to it and ends. Both sides check that the peer runs as the same user.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace corvane::instance {

struct Handover {
  std::vector<std::string> args;
  std::string cwd;
};

inline constexpr std::size_t kMaxHandoverBytes = 1024 * 1024;
inline constexpr std::chrono::milliseconds kHandoverReadTimeout{2000};
inline constexpr std::chrono::milliseconds kConnectRetryWindow{5000};

// The private directory that holds the lock and the socket:
// $XDG_RUNTIME_DIR/corvane, else /tmp/corvane-<uid>; created 0700 and then
// checked to be a real directory of this user with mode 0700.
std::expected<std::filesystem::path, std::string> prepare_instance_dir();
std::expected<std::filesystem::path, std::string> ensure_private_dir(const std::filesystem::path& dir);

// An exclusive flock on the lock file, held for the life of the process.
class InstanceLock {
 public:
  // nullopt when another process holds the lock.
  static std::expected<std::optional<InstanceLock>, std::string> try_acquire(const std::filesystem::path& file);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  ~InstanceLock();

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_;
};

// The primary's listener. Connections are served one at a time on its own
// thread: peer checked, message read within the timeout, acknowledged, then
// handed to the callback (on the listener thread).
class InstanceServer {
 public:
  using Callback = std::function<void(Handover)>;

  // Binds the socket now (replacing a stale one); start() begins serving.
  static std::expected<std::unique_ptr<InstanceServer>, std::string> bind(const std::filesystem::path& socket_path);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

  void start(Callback callback);

 private:
  InstanceServer(int listen_fd, int wake_read, int wake_write, std::filesystem::path path);
  void serve(const Callback& callback);

  int listen_fd_;
  int wake_read_;
  int wake_write_;
  std::filesystem::path path_;
  std::thread thread_;
};

// The second launch's side: connects (retrying while the primary starts), checks
// the listener's user, sends, and waits for the acknowledgement.
std::expected<void, std::string> hand_over(const std::filesystem::path& socket_path, const Handover& handover,
                                           std::chrono::milliseconds retry_window = kConnectRetryWindow);

std::string encode_handover(const Handover& handover);
std::expected<Handover, std::string> decode_handover(std::string_view message);

}  // namespace corvane::instance
