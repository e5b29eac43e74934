#include "shell/heap_settle.hpp"

#include <malloc.h>
#include <unistd.h>

#include <QTimer>
#include <QWebEnginePage>

#include <chrono>
#include <cstdio>
#include <string>

#include "log/log.hpp"

namespace corvane::shell {
namespace {

// Long enough for the first screens to paint after the load event.
constexpr std::chrono::milliseconds kSettlingTime{3000};

// The process's resident size, or "unknown" when /proc cannot tell.
std::string resident_size() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return "unknown";
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  if (read != 2) return "unknown";
  const auto kib = resident * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)) / 1024;
  return std::to_string((kib + 512) / 1024) + " MiB";
}

}  // namespace

void release_heap_when_page_settles(QWebEnginePage& page) {
  auto* timer = new QTimer(&page);
  timer->setSingleShot(true);
  timer->setInterval(kSettlingTime);
  // A later load restarts the wait.
  QObject::connect(&page, &QWebEnginePage::loadFinished, timer, [timer](bool) { timer->start(); });
  QObject::connect(timer, &QTimer::timeout, timer, [] {
    const std::string before = resident_size();
    // Every whole free page of every malloc arena goes back to the system.
    ::malloc_trim(0);
    log::info(log::kTarget, "page settled: returned freed heap memory to the system (resident " + resident_size() +
                                ", was " + before + ")");
  });
}

}  // namespace corvane::shell
