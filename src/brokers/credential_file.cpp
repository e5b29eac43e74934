#include "brokers/credential_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "json/bounded_json.hpp"
#include "platform/unique_fd.hpp"

namespace corvane::brokers {
namespace {

constexpr std::string_view kNotLocal = "Choose a local credential file.";
constexpr std::string_view kUnreadable = "Could not read the selected file.";
constexpr std::string_view kNotSmall = "Credential files must be smaller than 64 KB.";
constexpr std::string_view kCannotOpen = "Could not open the selected file.";
constexpr std::string_view kGrew = "Credential file is too large.";
constexpr std::string_view kNotJson = "The selected file is not valid credential JSON.";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::unexpected<std::string> failure(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

std::expected<nlohmann::json, std::string> read_credential_file(const std::filesystem::path& path) {
  if (!path.is_absolute()) return failure(kNotLocal);
  // The metadata follows a link to its target; only a regular file is read.
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return failure(kUnreadable);
  if (!S_ISREG(before.st_mode) || before.st_size > static_cast<off_t>(kMaxCredentialFileBytes)) {
    return failure(kNotSmall);
  }
  // O_NONBLOCK: if a FIFO took the file's place meanwhile, opening it does not
  // wait for a writer; the check below then refuses it.
  core::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!file) return failure(kCannotOpen);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) return failure(kUnreadable);
  if (!S_ISREG(opened.st_mode)) return failure(kNotSmall);

  std::string text;
  char buffer[8192];
  while (text.size() <= kMaxCredentialFileBytes) {
    const std::size_t room = std::min(sizeof buffer, kMaxCredentialFileBytes + 1 - text.size());
    const ssize_t got = ::read(file.get(), buffer, room);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return failure(kUnreadable);
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  if (text.size() > kMaxCredentialFileBytes) return failure(kGrew);
  std::string_view body = text;
  if (body.starts_with(kByteOrderMark)) body.remove_prefix(kByteOrderMark.size());
  // Only one mark is dropped; the parser would skip a second one itself.
  if (body.starts_with(kByteOrderMark)) return failure(kNotJson);
  auto parsed = json::parse_bounded(body);
  if (!parsed) return failure(kNotJson);
  return std::move(*parsed);
}

}  // namespace corvane::brokers
