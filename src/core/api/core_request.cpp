#include "core/api/core_request.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include "text/fill.hpp"
#include <variant>

#include "async/async_notify.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/api/core_connection_gate.hpp"
#include "desktop/thumbnail_allow_list.hpp"

namespace corvane::core {
namespace {

std::atomic<std::uint64_t> request_counter{1};

struct FinishedWork {
  AsyncLatch done;
  std::optional<ops::CoreOpResult> result;  // written once, before done is set
};

std::optional<nlohmann::json> present(std::optional<nlohmann::json> value) {
  if (value && value->is_null()) return std::nullopt;
  return value;
}

boost::asio::awaitable<ops::CoreOpResult> gated_operation(AppHandle app, CoreRequestArgs args,
                                                          std::shared_ptr<ExchangeAbort> abort) {
  auto connection = co_await require_core_connection(app);
  if (!connection) co_return std::unexpected(ops::CoreError{"transport", connection.error(), std::nullopt});
  auto result = co_await ops::call_core_op(std::move(args.operation), std::move(args.query), std::move(args.body),
                                           std::move(*connection), false, std::move(abort));
  co_return result;
}

}  // namespace

boost::asio::awaitable<ops::CoreOpResult> core_request(AppHandle app, CoreRequestArgs args) {
  using namespace boost::asio::experimental::awaitable_operators;
  args.query = present(std::move(args.query));
  args.body = present(std::move(args.body));
  const std::uint64_t key = args.request_id ? *args.request_id : request_counter.fetch_add(1);
  auto& registry = cancel_registry(app);

  auto [signal, waiter] = make_cancel_signal();
  const bool registered = registry.with([&](CancelRegistry& r) noexcept {
    auto [entry, inserted] = r.entries.try_emplace(key);
    if (inserted) entry->second.emplace(std::move(signal));
    return inserted;
  });
  if (!registered) {
    co_return std::unexpected(
        ops::CoreError{"duplicate_request_id", text::fill("Request id {} is already in flight.", {std::to_string(key)}), std::nullopt});
  }

  const std::string operation = args.operation;
  // The work runs as its own task on a strand and reports through a latch; a
  // cancel ends the wait at once, aborts the exchange (its socket closes on
  // that strand) and discards the late result.
  auto finished = std::make_shared<FinishedWork>();
  auto abort = std::make_shared<ExchangeAbort>();
  auto work = gated_operation(app, std::move(args), abort);
  auto on_finished = [finished](std::exception_ptr error, ops::CoreOpResult result) {
    if (error) {
      finished->result = std::unexpected(
          ops::CoreError{"transport", "The core request failed unexpectedly.", std::nullopt});
    } else {
      finished->result = std::move(result);
    }
    finished->done.set();
  };
  // Named, and no co_await in the same expression: g++ 12 destroys such temporaries twice.
  const auto executor = co_await boost::asio::this_coro::executor;
  const auto strand = boost::asio::make_strand(executor);
  boost::asio::co_spawn(strand, std::move(work), std::move(on_finished));
  auto cancelled = waiter.wait();
  auto completed = finished->done.wait();
  auto raced = co_await (std::move(cancelled) || std::move(completed));
  unregister_core_request(registry, key);
  if (raced.index() == 0 || !finished->done.is_set()) {
    abort->abort();
    co_return std::unexpected(ops::CoreError{"cancelled", "Request cancelled.", std::nullopt});
  }

  auto result = std::move(*finished->result);
  if (result && operation.starts_with("news.")) {
    std::vector<std::string> found;
    collect_image_urls(result->data, found);
    if (!found.empty()) thumbnails::thumbnail_allow_list().add(found);
  }
  co_return result;
}

bool cancel_core_request(const AppHandle& app, std::uint64_t request_id) {
  const auto registry = app->state().get<Guarded<CancelRegistry>>();
  if (!registry) return false;
  return registry->with([&](CancelRegistry& r) noexcept {
    const auto entry = r.entries.find(request_id);
    if (entry == r.entries.end() || !entry->second) return false;
    CancelSignal signal = std::move(*entry->second);
    entry->second.reset();
    return signal.fire();
  });
}

void collect_image_urls(const nlohmann::json& value, std::vector<std::string>& found) {
  if (value.is_array()) {
    for (const auto& element : value) collect_image_urls(element, found);
  } else if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (key == "image_url" && member.is_string()) {
        if (auto normalised = thumbnails::normalize_image_url(member.get<std::string>())) found.push_back(*normalised);
      } else {
        collect_image_urls(member, found);
      }
    }
  }
}

}  // namespace corvane::core
