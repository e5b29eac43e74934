#include "recorder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvaned {

Recorder::Recorder(std::optional<std::filesystem::path> standin_dir, bool enabled) {
  if (enabled) dir_ = std::move(standin_dir);
}

void Recorder::append(std::string_view file_name, const nlohmann::json& record) const {
  if (!dir_) return;
  const auto path = *dir_ / file_name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  // Invalid UTF-8 is replaced rather than thrown on, so any record still dumps to one line.
  const auto line = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace corvaned
