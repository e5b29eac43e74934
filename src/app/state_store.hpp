#pragma once
// The application's managed state: one shared value per type. A second value of
// a type already present is refused and the first one stays.
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>

namespace corvane {

class StateStore {
 public:
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    if (!value) return false;
    std::lock_guard lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(std::type_index(typeid(T)));
    if (found == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

  // An area's record that the set-up registers; asking before it did is a
  // programming error.
  template <class T>
  T& require() const {
    auto value = get<T>();
    if (!value) throw std::logic_error("the application state is not built yet");
    return *value;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace corvane
