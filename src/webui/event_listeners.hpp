#pragma once
// The event subscriptions of one window's page. Listener ids are unique within
// the window for the life of the process; a new document starts with none.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::bridge {

class EventListeners {
 public:
  std::uint64_t listen(std::string event);
  // Removes the listener when it belongs to that event; answers whether it did.
  bool unlisten(std::string_view event, std::uint64_t id);
  void clear();
  // The live listener ids of one event, in subscription order.
  std::vector<std::uint64_t> listeners_of(std::string_view event) const;

 private:
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::string> listeners_;
};

}  // namespace corvane::bridge
