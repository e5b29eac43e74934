#pragma once
// A story image of the news feed as a small PNG data URL: only links the feed
// listed, only https from public addresses, one pinned fetch, a bounded decode.
#include <boost/asio/awaitable.hpp>

#include <expected>
#include <string>

#include "async/async_runtime.hpp"
#include "desktop/image_fetch.hpp"

namespace corvane::thumbnails {

// "data:image/png;base64,…" or the refusal's text; everything after the account
// check. Resolving, fetching and decoding run on the blocking pool, decodes in
// one of the process's two decode slots.
boost::asio::awaitable<std::expected<std::string, std::string>> news_thumbnail(AsyncRuntime& runtime,
                                                                               const ImageFetcher& fetcher,
                                                                               std::string link);

// decode_thumbnail on the blocking pool inside one of the two decode slots; the
// task waits for a free slot on the runtime.
boost::asio::awaitable<std::expected<std::string, std::string>> decode_in_slot(AsyncRuntime& runtime,
                                                                               std::string body);

}  // namespace corvane::thumbnails
