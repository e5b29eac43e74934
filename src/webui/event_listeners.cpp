/*
 * Keeps one window's subscriptions in a map from id to event name. Ids come from a counter that
 * starts at 1 and that clear leaves untouched, so no id is handed out twice.
 */
#include "webui/event_listeners.hpp"

namespace corvane::bridge {

std::uint64_t EventListeners::listen(std::string event) {
  const auto id = next_id_++;
  listeners_.emplace(id, std::move(event));
  return id;
}

bool EventListeners::unlisten(std::string_view event, std::uint64_t id) {
  const auto it = listeners_.find(id);
  if (it == listeners_.end() || it->second != event) return false;
  listeners_.erase(it);
  return true;
}

void EventListeners::clear() { listeners_.clear(); }

// The map is ordered by id, and ids grow with each listen, so the ids come out in subscription
// order.
std::vector<std::uint64_t> EventListeners::listeners_of(std::string_view event) const {
  std::vector<std::uint64_t> ids;
  for (const auto& [id, name] : listeners_) {
    if (name == event) ids.push_back(id);
  }
  return ids;
}

}  // namespace corvane::bridge
