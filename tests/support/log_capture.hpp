#pragma once
// Records what the program logs through the log facade, for tests that check a
// logged line. The sink is installed once per test process.
#include <mutex>
#include <string>
#include <vector>

#include "log/log.hpp"

namespace corvane::test {

struct LoggedRecord {
  log::Level level;
  std::string target;
  std::string message;
};

class LogCapture {
 public:
  // Installs the capturing sink (once) at level Info and forgets earlier records.
  static LogCapture& start();
  std::vector<LoggedRecord> records() const;
  bool contains(log::Level level, std::string_view target, std::string_view message) const;

 private:
  friend class CaptureSink;
  void add(LoggedRecord record);
  mutable std::mutex mutex_;
  std::vector<LoggedRecord> records_;
};

}  // namespace corvane::test
