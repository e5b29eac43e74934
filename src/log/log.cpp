/*
 * Holds the process-wide level and sink: write drops a record unless its level passes the stored
 * maximum and an installed sink enables it, then hands it to that sink.
 */
#include "log/log.hpp"

#include <atomic>
#include <mutex>

namespace corvane::log {
namespace {

std::atomic<int> g_max_level{static_cast<int>(Level::Off)};
std::once_flag g_sink_once;
std::atomic<Sink*> g_sink{nullptr};  // installed once, never freed: records may arrive until exit

}  // namespace

bool install_sink(std::unique_ptr<Sink> sink) {
  bool installed = false;
  // The first call wins; a later sink is destroyed with its unique_ptr on return.
  std::call_once(g_sink_once, [&] {
    g_sink.store(sink.release(), std::memory_order_release);
    installed = true;
  });
  return installed;
}

void set_max_level(Level level) { g_max_level.store(static_cast<int>(level), std::memory_order_relaxed); }

Level max_level() { return static_cast<Level>(g_max_level.load(std::memory_order_relaxed)); }

void write(Level level, std::string_view target, std::string_view message) {
  // Levels compare as integers: with the maximum at Warn (2), Info (3) is dropped; Off never
  // passes.
  if (level == Level::Off || static_cast<int>(level) > g_max_level.load(std::memory_order_relaxed)) return;
  Sink* sink = g_sink.load(std::memory_order_acquire);
  if (sink == nullptr || !sink->enabled(level, target)) return;
  sink->write(level, target, message);
}

}  // namespace corvane::log
