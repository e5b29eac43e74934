/*
 * Writes and reads the frame that the host sends the install program. The writer builds everything
 * up to the artifact as one string and sends bytes over a socket without raising SIGPIPE. The
 * reader takes the magic line, the length-prefixed description and the artifact length. It then
 * lets the caller's check refuse the frame before any artifact byte is read or room for it is
 * allocated.
 */
#include "updates/install_frame.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <optional>

namespace corvane::updates {
namespace {

// Reads exactly `wanted` bytes (fewer only at the end of the stream or on an error).
bool read_exact(int fd, char* out, std::size_t wanted) {
  while (wanted > 0) {
    const ssize_t n = ::read(fd, out, wanted);
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of stream and a negative value other than EINTR is an error; both leave the
    // read short.
    if (n <= 0) return false;
    out += n;
    wanted -= static_cast<std::size_t>(n);
  }
  return true;
}

// A decimal length line of at most 20 digits.
std::optional<std::uint64_t> read_length_line(int fd) {
  std::string line;
  char c = 0;
  // Up to 20 digits and a newline are read. A 21st digit ends the loop without a newline and
  // fails, and a 20-digit value beyond the 64-bit range fails in from_chars.
  while (line.size() <= 20) {
    // One byte per read, so the bytes after the newline stay in the descriptor for the next step.
    if (!read_exact(fd, &c, 1)) return std::nullopt;
    if (c == '\n') break;
    line += c;
  }
  if (c != '\n' || line.empty() || line.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (error != std::errc() || end != line.data() + line.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string install_frame_head(std::string_view description, std::uint64_t artifact_bytes) {
  std::string head(kInstallFrameMagic);
  // For the two-byte description "{}" and 1000 artifact bytes, the head is the magic line followed
  // by "2\n{}1000\n".
  head += std::to_string(description.size()) + "\n";
  head += description;
  head += std::to_string(artifact_bytes) + "\n";
  return head;
}

std::expected<InstallFrame, std::string> read_install_frame(int fd, FrameCheck accept, void* context) {
  std::string magic(kInstallFrameMagic.size(), '\0');
  if (!read_exact(fd, magic.data(), magic.size()) || magic != kInstallFrameMagic) {
    return std::unexpected("the input is not an update install frame");
  }
  const auto description_length = read_length_line(fd);
  // The description's length is limited before its buffer is sized.
  if (!description_length || *description_length > kDescriptionLimit) {
    return std::unexpected("the release description is missing or too long");
  }
  InstallFrame frame;
  frame.description.resize(*description_length);
  if (!read_exact(fd, frame.description.data(), frame.description.size())) {
    return std::unexpected("the release description was cut short");
  }
  const auto artifact_length = read_length_line(fd);
  if (!artifact_length) return std::unexpected("the artifact length is missing");
  // Runs before the artifact buffer is sized, so a refused length never allocates.
  if (auto accepted = accept(context, frame.description, *artifact_length); !accepted) {
    return std::unexpected(accepted.error());
  }
  frame.artifact.resize(*artifact_length);
  if (!read_exact(fd, frame.artifact.data(), frame.artifact.size())) {
    return std::unexpected("the artifact was cut short");
  }
  return frame;
}

bool write_all_to(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. A zero-byte
    // send also counts as failure.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace corvane::updates
