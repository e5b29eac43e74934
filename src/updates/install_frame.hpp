#pragma once
// What the host writes to the privileged installer's standard input: a first line
// naming the format, the release description (length line, then its bytes) and the
// artifact (length line, then its bytes). The installer reads no more than the
// lengths it accepts and verifies everything again itself.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace corvane::updates {

inline constexpr std::string_view kInstallFrameMagic = "corvane-update-install 1\n";
inline constexpr std::size_t kDescriptionLimit = 1024 * 1024;

// Everything before the artifact's bytes.
std::string install_frame_head(std::string_view description, std::uint64_t artifact_bytes);

struct InstallFrame {
  std::string description;
  std::string artifact;
};

// Reads a frame from the descriptor: the description first, then at most
// `largest_artifact` artifact bytes, all of them or an error. `accept` sees the
// description and the announced artifact length before any artifact byte is read,
// and answers the most it takes (or an error).
using FrameCheck = std::expected<void, std::string> (*)(void* context, std::string_view description,
                                                        std::uint64_t artifact_bytes);
std::expected<InstallFrame, std::string> read_install_frame(int fd, FrameCheck accept, void* context);

// The installer's last line on standard error when the package manager refused
// the package: the program's name, this prefix, then the package manager's reason.
inline constexpr std::string_view kInstallerLinePrefix = "corvane-update-install: ";
inline constexpr std::string_view kRefusedReasonPrefix = "the package manager refused the update: ";

// Writes all bytes to the descriptor (a socket: no SIGPIPE); false when the reader went away.
bool write_all_to(int fd, std::string_view bytes);

}  // namespace corvane::updates
