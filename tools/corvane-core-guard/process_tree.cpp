/*
 * Lists every process below a pid by a breadth-first walk. It reads the kernel's per-task children
 * files when this process has them. Otherwise it builds a parent-to-children map from the PPid of
 * every /proc/<pid>/stat and walks that map. Files or directories that cannot be read add no
 * entries.
 */
#include "process_tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <string>

namespace corvane_guard {
namespace {

// Reads a small /proc file whole; empty when it cannot be read.
std::string read_small_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

// Keeps only names that are wholly a positive decimal, so ".", ".." and "self" drop out. A
// directory that cannot be opened gives an empty list.
std::vector<pid_t> numeric_entries(const std::string& directory) {
  std::vector<pid_t> values;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return values;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long value = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0' && value > 0) values.push_back(static_cast<pid_t>(value));
  }
  ::closedir(dir);
  return values;
}

bool children_files_exist() {
  // The guard's own main-thread entry is checked once, and the answer is then fixed for every
  // later call.
  static const bool exist = [] {
    const auto self = std::to_string(::getpid());
    return ::access(("/proc/" + self + "/task/" + self + "/children").c_str(), R_OK) == 0;
  }();
  return exist;
}

std::vector<pid_t> direct_children(pid_t pid) {
  std::vector<pid_t> children;
  const std::string base = "/proc/" + std::to_string(pid) + "/task/";
  // Each thread lists only the children it forked itself, so the lists of all tasks are merged.
  for (const pid_t task : numeric_entries(base)) {
    const std::string text = read_small_file(base + std::to_string(task) + "/children");
    const char* cursor = text.c_str();
    // The pids are separated by spaces. strtol skips the leading space, and parsing stops at the
    // first text that is not a number.
    while (*cursor != '\0') {
      char* end = nullptr;
      const long child = std::strtol(cursor, &end, 10);
      if (end == cursor) break;
      if (child > 0) children.push_back(static_cast<pid_t>(child));
      cursor = end;
    }
  }
  return children;
}

// PPid of a process from /proc/<pid>/stat: the second field after the last ")".
pid_t parent_of(pid_t pid) {
  const std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  // After ")" come a space, the one-character state and a space, so the PPid starts four
  // characters on: in ") S 1234 ..." it is 1234.
  if (close == std::string::npos || close + 4 >= stat.size()) return 0;
  return static_cast<pid_t>(std::strtol(stat.c_str() + close + 4, nullptr, 10));
}

std::vector<pid_t> descendants_by_children_files(pid_t root) {
  std::vector<pid_t> found;
  std::deque<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.front();
    pending.pop_front();
    for (const pid_t child : direct_children(pid)) {
      found.push_back(child);
      pending.push_back(child);
    }
  }
  return found;
}

std::vector<pid_t> descendants_by_parent_scan(pid_t root) {
  // A parent maps to many children. Processes with an unreadable stat or a PPid of 0 are left out
  // of the map.
  std::multimap<pid_t, pid_t> children_of;
  for (const pid_t pid : numeric_entries("/proc")) {
    if (const pid_t parent = parent_of(pid); parent > 0) children_of.emplace(parent, pid);
  }
  std::vector<pid_t> found;
  std::deque<pid_t> pending{root};
  while (!pending.empty()) {
    const pid_t pid = pending.front();
    pending.pop_front();
    const auto [first, last] = children_of.equal_range(pid);
    for (auto it = first; it != last; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

}  // namespace

std::vector<pid_t> descendants_of(pid_t root) {
  return children_files_exist() ? descendants_by_children_files(root) : descendants_by_parent_scan(root);
}

}  // namespace corvane_guard
