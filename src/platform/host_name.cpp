/*
 * Finds the computer's name from three sources tried in order, keeps the first usable answer and
 * caches it for the process. Each source is a function, so callers can replace them. taken cleans
 * each candidate: it repairs invalid UTF-8, trims white space and rejects control characters.
 */
#include "platform/host_name.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>

#include "platform/process_launcher.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace corvane::core {
namespace {

bool has_control_character(std::u32string_view text) {
  for (const char32_t c : text) {
    // C0 controls, DEL and the C1 range 128–159 all count.
    if (c < 32 || (c >= 127 && c <= 159)) return true;
  }
  return false;
}

std::optional<std::string> taken(const std::optional<std::string>& candidate) {
  if (!candidate) return std::nullopt;
  const std::string clean = text::utf8_lossy(*candidate);
  const std::string trimmed(text::trim_white_space(clean));
  // "box\n" becomes "box"; a name that trims to nothing, or that keeps a tab inside, is skipped.
  if (trimmed.empty() || has_control_character(text::decode_utf8_lossy(trimmed))) return std::nullopt;
  return trimmed;
}

std::optional<std::string> command_output() {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return std::nullopt;
  platform::LaunchOptions options;
  options.argv = {"hostname"};
  options.descriptors = {{pipe_ends[1], STDOUT_FILENO}};
  // The child gets the pipe's write end as its stdout. The parent closes its own copy right after
  // launch, so the read loop sees end of file once the child exits.
  auto child = platform::launch_process(options);
  ::close(pipe_ends[1]);
  if (!child) {
    ::close(pipe_ends[0]);
    return std::nullopt;
  }
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  // A failing command yields nothing, even when it printed something.
  if (platform::exit_code(child->wait()) != 0) return std::nullopt;
  return output;
}

}  // namespace

HostNameSources system_host_name_sources() {
  return {[]() -> std::optional<std::string> {
            char name[HOST_NAME_MAX + 1] = {};
            if (::gethostname(name, sizeof name) != 0) return std::nullopt;
            return std::string(name);
          },
          []() -> std::optional<std::string> {
            std::ifstream in("/etc/hostname", std::ios::binary);
            if (!in) return std::nullopt;
            std::ostringstream text;
            text << in.rdbuf();
            return text.str();
          },
          command_output};
}

std::string resolve_host_name(const HostNameSources& sources) {
  for (const auto* source : {&sources.system_name, &sources.hostname_file, &sources.hostname_command}) {
    // An empty source function is skipped, so a caller may supply only some of the sources.
    if (!*source) continue;
    if (auto name = taken((*source)())) return *name;
  }
  return {};
}

const std::string& host_name_cell() {
  // The language guarantees that this static is initialised only once, even with several threads.
  static const std::string name = resolve_host_name(system_host_name_sources());
  return name;
}

}  // namespace corvane::core
