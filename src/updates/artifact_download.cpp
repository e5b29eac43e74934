/*
 * Downloads an artifact over HTTPS into one string sized from the receipt. The head callback
 * refuses any status other than 200, and any stated length that differs from the receipt. The body
 * callback refuses a body that would grow past the receipt's count, and it reports progress. Both
 * callbacks set a shared refusal that outranks the send's own result, and other failures are
 * mapped to texts by whether a status had arrived.
 */
#include "updates/artifact_download.hpp"

#include <charconv>
#include <new>
#include <optional>

#include "net/https_client.hpp"
#include "updates/update_texts.hpp"

namespace corvane::updates {
namespace {

// A Content-Length that is not a whole decimal number counts as absent, so the length check is
// skipped instead of refusing.
std::optional<std::uint64_t> stated_length(const net::HttpResponseHead& head) {
  const auto value = head.header("Content-Length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (error != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

}  // namespace

std::expected<std::string, std::string> download_artifact(const DownloadRequest& request,
                                                          const DownloadProgress& progress, std::stop_token stop) {
  std::string bytes;
  try {
    // Reserving the receipt's count up front means appends do not reallocate while the body
    // arrives.
    bytes.reserve(request.expected_bytes);
  } catch (const std::bad_alloc&) {
    // Too large to hold now: the download does not start, instead of the task dying unanswered.
    return std::unexpected(std::string(texts::kDownloadNotStarted));
  } catch (const std::length_error&) {
    return std::unexpected(std::string(texts::kDownloadNotStarted));
  }

  std::optional<std::string_view> refusal;
  // Starts at the request, so the first report comes no sooner than one interval after the
  // download began.
  auto last_report = std::chrono::steady_clock::now();
  net::HttpRequest http;
  http.url = request.url;
  http.deadline = request.deadline;
  http.on_head = [&](const net::HttpResponseHead& head) {
    if (head.status != 200) {
      refusal = texts::kNoArtifact;
      return false;
    }
    if (const auto length = stated_length(head); length && *length != request.expected_bytes) {
      refusal = texts::kLengthDiffers;
      return false;
    }
    return true;
  };
  http.body_sink = [&](std::string_view piece) {
    // This cannot underflow, because bytes never exceed expected_bytes: every append first passes
    // this test. With 100 bytes expected and 90 held, a 20-byte piece is refused.
    if (piece.size() > request.expected_bytes - bytes.size()) {
      refusal = texts::kTooLong;
      return false;
    }
    bytes.append(piece);
    const auto now = std::chrono::steady_clock::now();
    // A report is made when the interval has passed since the last one, or when the last expected
    // byte has arrived.
    if (now - last_report >= request.progress_interval || bytes.size() == request.expected_bytes) {
      progress(bytes.size());
      last_report = now;
    }
    return true;
  };

  const net::HttpsClient client(net::HttpsClientSettings{request.ca_bundle});
  const auto reply = client.send(http, stop);
  // A refusal set by either callback is returned before the send's own result is looked at.
  if (refusal) return std::unexpected(std::string(*refusal));
  if (!reply) {
    // No status yet: nothing came back; a status and then a failure: the body broke off.
    if (reply.error().status == 0) {
      // A setup error gets its own text; any other failure before a status arrived means the
      // download did not start.
      if (reply.error().kind == net::HttpErrorKind::Setup) {
        return std::unexpected(std::string(texts::kCannotStartDownload));
      }
      return std::unexpected(std::string(texts::kDownloadNotStarted));
    }
    return std::unexpected(std::string(texts::kInterrupted));
  }
  // An answer with no body never reached the head callback's checks through a piece.
  if (reply->status != 200) return std::unexpected(std::string(texts::kNoArtifact));
  return bytes;
}

}  // namespace corvane::updates
