#include "core/api/core_request.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <variant>

#include "async/task_strand.hpp"
#include "core/api/cancel_registry.hpp"
#include "core/api/core_connection_gate.hpp"
#include "desktop/thumbnail_allow_list.hpp"
#include "text/fill.hpp"

namespace corvane::core {
namespace {

namespace asio = boost::asio;

std::atomic<std::uint64_t> request_counter{1};

using Gate = std::expected<CoreConnection, std::string>;

std::optional<nlohmann::json> present(std::optional<nlohmann::json> value) {
  if (value && value->is_null()) return std::nullopt;
  return value;
}

constexpr std::string_view kFailedText = "The core request failed unexpectedly.";

ops::CoreError cancelled_error() { return ops::CoreError{"cancelled", "Request cancelled.", std::nullopt}; }

// The gate, answered in place when memory suffices. Otherwise it runs as a task
// of its own (it needs the blocking pool) and a cancel ends the wait for it at
// once; its late answer is dropped. Nullopt: the exchange ended first.
asio::awaitable<std::optional<Gate>> pass_gate(const AppHandle& app, ExchangeAbort& abort) {
  if (auto known = core_connection_from_memory(app)) co_return std::move(*known);
  struct Pending {
    explicit Pending(const asio::any_io_executor& executor)
        : wake(executor, std::chrono::steady_clock::time_point::max()) {}
    std::optional<Gate> answer;
    asio::steady_timer wake;
  };
  auto pending = std::make_shared<Pending>(abort.executor());
  // The check runs among the workers (the request may run on an exchange lane,
  // which must not wait on it); only its answer comes back here.
  asio::co_spawn(asio::make_strand(app->runtime().io()), require_core_connection(app),
                 asio::bind_executor(abort.executor(), [pending](std::exception_ptr error, Gate answer) {
                   pending->answer = error ? Gate(std::unexpect, kFailedText) : std::move(answer);
                   pending->wake.cancel();
                 }));
  if (abort.attach(&pending->wake)) {
    co_await pending->wake.async_wait(asio::as_tuple(asio::use_awaitable));
    abort.attach(static_cast<asio::steady_timer*>(nullptr));
  }
  co_return std::move(pending->answer);
}

// The request on its own strand, with the exchange's end bound to that strand;
// whenever it resumes, a cancel is looked at first.
asio::awaitable<ops::CoreOpResult> run_request(AppHandle app, CoreRequestArgs args, std::uint64_t key) {
  const auto executor = co_await asio::this_coro::executor;
  auto abort = std::make_shared<ExchangeAbort>(executor);
  auto& registry = cancel_registry(app);
  auto [signal, waiter] = make_cancel_signal(abort);
  const bool registered = registry.with([&](CancelRegistry& r) noexcept {
    auto [entry, inserted] = r.entries.try_emplace(key);
    if (inserted) entry->second.emplace(std::move(signal));
    return inserted;
  });
  if (!registered) {
    co_return std::unexpected(ops::CoreError{
        "duplicate_request_id", text::fill("Request id {} is already in flight.", {std::to_string(key)}), std::nullopt});
  }

  const std::string operation = args.operation;
  std::optional<ops::CoreOpResult> result;
  try {
    auto gate = co_await pass_gate(app, *abort);
    if (!waiter.fired() && gate) {
      if (!*gate) {
        result = std::unexpected(ops::CoreError{"transport", gate->error(), std::nullopt});
      } else {
        auto reply = co_await ops::call_core_op(std::move(args.operation), std::move(args.query),
                                                std::move(args.body), std::move(**gate), false, abort);
        result = std::move(reply);
      }
    }
  } catch (const std::exception&) {
    result = std::unexpected(ops::CoreError{"transport", std::string(kFailedText), std::nullopt});
  }
  unregister_core_request(registry, key);
  if (waiter.fired() || !result) co_return std::unexpected(cancelled_error());

  if (*result && operation.starts_with("news.")) {
    std::vector<std::string> found;
    collect_image_urls((*result)->data, found);
    if (!found.empty()) thumbnails::thumbnail_allow_list().add(found);
  }
  co_return std::move(*result);
}

}  // namespace

asio::awaitable<ops::CoreOpResult> core_request(AppHandle app, CoreRequestArgs args) {
  args.query = present(std::move(args.query));
  args.body = present(std::move(args.body));
  const std::uint64_t key = args.request_id ? *args.request_id : request_counter.fetch_add(1);
  const auto executor = co_await asio::this_coro::executor;
  if (runs_on_strand(executor)) {
    auto result = co_await run_request(std::move(app), std::move(args), key);
    co_return result;
  }
  // A caller off a strand (the commands run on one each) pays one task more.
  auto on_strand = asio::co_spawn(asio::make_strand(executor), run_request(std::move(app), std::move(args), key),
                                  asio::use_awaitable);
  // Kept apart from co_return: g++ 12 destroys the result of "co_return co_await ..." twice.
  auto result = co_await std::move(on_strand);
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
