#pragma once
// The download of an offered artifact into memory, bounded by its receipt: at most
// the receipt's byte count is taken, and progress is reported at most every 80 ms
// and once more when the last byte arrives.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace corvane::updates {

struct DownloadRequest {
  std::string url;
  std::uint64_t expected_bytes = 0;  // the receipt's "bytes"
  std::filesystem::path ca_bundle;
  std::chrono::milliseconds deadline{900'000};
  std::chrono::milliseconds progress_interval{80};
};

// Called with the bytes received so far; on the downloading thread.
using DownloadProgress = std::function<void(std::uint64_t received)>;

// Blocks: run it on the blocking pool. The bytes whatever their length (a short
// body is caught by the verification), or the user-facing refusal. A triggered stop
// token ends it with an error the caller does not show (it knows it cancelled).
std::expected<std::string, std::string> download_artifact(const DownloadRequest& request,
                                                          const DownloadProgress& progress, std::stop_token stop);

}  // namespace corvane::updates
