#pragma once
// A counting semaphore for tasks: a task that finds no free slot waits on the
// runtime (never on a thread) until one is handed to it, in arrival order.
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace corvane::thumbnails {

class AsyncSlots {
 public:
  explicit AsyncSlots(std::size_t count) : free_(count) {}

  // Held until the Slot ends; cancelling a waiting task gives up its place.
  class Slot {
   public:
    explicit Slot(AsyncSlots* owner) : owner_(owner) {}
    Slot(Slot&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;
    ~Slot() {
      if (owner_) owner_->release();
    }

   private:
    AsyncSlots* owner_;
  };

  boost::asio::awaitable<Slot> acquire();

 private:
  using Doorbell = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;
  void release();

  std::mutex mutex_;
  std::size_t free_;
  std::deque<std::shared_ptr<Doorbell>> waiting_;
};

// The process-wide slots of thumbnail decodes: at most two at once, since each may
// hold 64 MiB of pixels and as much of decoder memory.
AsyncSlots& decode_slots();

// How many decodes run now and the most that ever ran at once (a test reads it).
struct DecodeGauge {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
};
DecodeGauge& decode_gauge();

}  // namespace corvane::thumbnails
