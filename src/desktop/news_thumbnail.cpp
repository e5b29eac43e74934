/*
 * Turns a story image link into a PNG data URL. The link must be on the allow list in normalized
 * form, parse as https and carry no credentials. The pinned host is resolved, then fetched, and
 * the body is decoded in a decode slot, each blocking step through run_blocking. The lambdas hold
 * a pointer to fetcher, so fetcher must outlive the coroutine. Any refusal's text ends the chain.
 */
#include "desktop/news_thumbnail.hpp"

#include <algorithm>

#include "crypto/base64.hpp"
#include "desktop/decode_slots.hpp"
#include "desktop/decode_thumbnail.hpp"
#include "desktop/thumbnail_allow_list.hpp"
#include "text/white_space.hpp"
#include "url/url.hpp"

namespace corvane::thumbnails {
namespace {

using Answer = std::expected<std::string, std::string>;

Answer refuse(const char* text) { return std::unexpected(std::string(text)); }

// Counts decodes in flight for the gauge while it lives.
class GaugeEntry {
 public:
  // compare_exchange_weak reloads peak when it fails; the loop ends once peak is at least now or
  // now has been stored.
  GaugeEntry() {
    auto& gauge = decode_gauge();
    const int now = ++gauge.running;
    int peak = gauge.peak.load();
    while (now > peak && !gauge.peak.compare_exchange_weak(peak, now)) {
    }
  }
  ~GaugeEntry() { --decode_gauge().running; }
  GaugeEntry(const GaugeEntry&) = delete;
  GaugeEntry& operator=(const GaugeEntry&) = delete;
};

}  // namespace

boost::asio::awaitable<Answer> decode_in_slot(AsyncRuntime& runtime, std::string body) {
  // The slot is held until the coroutine returns, so the decode runs while a slot is occupied.
  AsyncSlots::Slot slot = co_await decode_slots().acquire();
  auto decode = [body = std::move(body)] {
    GaugeEntry counted;
    return decode_thumbnail(body);
  };
  Answer png = co_await run_blocking(runtime, std::move(decode));
  co_return png;
}

boost::asio::awaitable<Answer> news_thumbnail(AsyncRuntime& runtime, const ImageFetcher& fetcher, std::string link) {
  const auto normalized = normalize_image_url(link);
  // The allow list is checked on the normalized link, while the fetch uses the original link after
  // trimming.
  if (!normalized || !thumbnail_allow_list().contains(*normalized))
    co_return refuse("Only story images from the news feed are fetched.");
  auto parsed = url::parse(text::trim_white_space(link));
  if (!parsed) co_return refuse("Only story images from the news feed are fetched.");
  if (parsed->scheme() != "https") co_return refuse("Only https images are fetched.");
  if (!parsed->username().empty() || !parsed->password().empty())
    co_return refuse("Image links with credentials are refused.");
  const std::string host = parsed->hostname();
  // With no explicit port, 443 is used.
  const std::uint16_t port = parsed->port_number().value_or(443);

  const ImageFetcher* source = &fetcher;
  auto resolve = [source, host, port] { return source->resolve_image_host(host, port); };
  std::expected<PinnedHost, std::string> pinned = co_await run_blocking(runtime, std::move(resolve));
  if (!pinned) co_return std::unexpected(pinned.error());

  url::Url target = std::move(*parsed);
  PinnedHost pin = *pinned;
  auto fetch = [source, target, pin] { return source->fetch(target, pin); };
  Answer body = co_await run_blocking(runtime, std::move(fetch));
  if (!body) co_return body;

  std::string bytes = std::move(*body);
  Answer png = co_await decode_in_slot(runtime, std::move(bytes));
  if (!png) co_return png;
  co_return "data:image/png;base64," + crypto::base64_encode(*png);
}

}  // namespace corvane::thumbnails
