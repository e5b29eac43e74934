/*
 * Routes every log record into one process-wide LogCapture through a sink that accepts all levels
 * and targets, leaving filtering to the facade's maximum level. add, records and contains share
 * one mutex, so logging threads and test checks can interleave.
 */
#include "support/log_capture.hpp"

#include <algorithm>
#include <memory>

namespace corvane::test {

class CaptureSink final : public log::Sink {
 public:
  explicit CaptureSink(LogCapture& capture) : capture_(capture) {}
  bool enabled(log::Level, std::string_view) const override { return true; }
  void write(log::Level level, std::string_view target, std::string_view message) override {
    capture_.add({level, std::string(target), std::string(message)});
  }
  void flush() override {}

 private:
  LogCapture& capture_;
};

LogCapture& LogCapture::start() {
  static LogCapture capture;
  // Function-local statics install the sink once, even across threads, and the capture lives until
  // exit, so the sink's reference stays valid.
  static const bool installed = log::install_sink(std::make_unique<CaptureSink>(capture));
  (void)installed;
  log::set_max_level(log::Level::Info);
  std::lock_guard lock(capture.mutex_);
  capture.records_.clear();
  return capture;
}

std::vector<LoggedRecord> LogCapture::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

bool LogCapture::contains(log::Level level, std::string_view target, std::string_view message) const {
  std::lock_guard lock(mutex_);
  return std::any_of(records_.begin(), records_.end(), [&](const LoggedRecord& r) {
    return r.level == level && r.target == target && r.message == message;
  });
}

void LogCapture::add(LoggedRecord record) {
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(record));
}

}  // namespace corvane::test
