#pragma once
// Vault work of the settings commands runs on the blocking pool: a keyring
// unlock prompt may hold a store call, and it must not hold a runtime worker.
// A job that ends by an exception answers one fixed sentence.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "async/async_runtime.hpp"

namespace corvane::secrets {

inline constexpr std::string_view kCredentialTaskStoppedText = "The credential task stopped unexpectedly.";

// F returns std::expected<T, std::string>. Callers hand the job over as a named
// value (`std::move(job)`): g++ 12 destroys a temporary that lives across a
// co_await twice.
template <class F>
boost::asio::awaitable<std::invoke_result_t<F>> run_credential_job(AsyncRuntime& runtime, F job) {
  using Result = std::invoke_result_t<F>;
  auto guarded = [job = std::move(job)]() mutable -> Result {
    try {
      return job();
    } catch (...) {
      return std::unexpected(std::string(kCredentialTaskStoppedText));
    }
  };
  // Named, not a temporary: g++ 12 destroys a temporary argument of a
  // coroutine call inside co_await twice.
  Result result = co_await run_blocking(runtime, std::move(guarded));
  co_return result;
}

}  // namespace corvane::secrets
