#include "auth/deep_link_sign_in.hpp"

#include <mutex>

namespace corvane::auth {
namespace {

std::mutex recorded_mutex;
std::vector<std::string> recorded;

}  // namespace

boost::asio::awaitable<void> complete_deep_link_sign_in(AppHandle, std::string state, std::string) {
  std::lock_guard lock(recorded_mutex);
  recorded.push_back(std::move(state));
  co_return;
}

std::vector<std::string> recorded_deep_link_states() {
  std::lock_guard lock(recorded_mutex);
  return recorded;
}

}  // namespace corvane::auth
