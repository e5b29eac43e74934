/*
 * Sends one HTTP request through a fresh libcurl easy handle and blocks the calling thread until
 * the request ends, its deadline passes or the stop token fires. send first refuses bad methods,
 * header names or values, URLs with control characters or credentials, any scheme other than https
 * (plain http only to a loopback host), and a non-positive deadline. During the transfer, curl
 * calls back into a Transfer record. on_header rebuilds the headers of the last head, on_body
 * collects the body within its limit or streams it to the caller, and on_progress polls the stop
 * token. Afterwards the curl result, the Transfer flags and the status become an HttpResponse or
 * an HttpError.
 */
#include "net/https_client.hpp"

#include <curl/curl.h>
#include <signal.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "url/url.hpp"

namespace corvane::net {
namespace {

// curl_global_init must run once before any handle is made. call_once makes concurrent first sends
// wait for it.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

HttpError error(HttpErrorKind kind, std::string text, std::uint16_t status = 0) {
  return HttpError{kind, std::move(text), status};
}

// A token is non-empty and made only of letters, digits and the listed symbols. It is used for
// methods and header names.
bool is_token(std::string_view text) {
  static constexpr std::string_view kExtra = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || kExtra.find(c) != std::string_view::npos;
  });
}

// True for any byte below 0x20 or equal to 0x7F. A tab passes only when allow_tab is set, as it is
// for header values.
bool has_control(std::string_view text, bool allow_tab) {
  return std::any_of(text.begin(), text.end(), [allow_tab](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && !(allow_tab && byte == '\t')) || byte == 0x7F;
  });
}

// A peer that closes while TLS writes must not end the host with SIGPIPE:
// blocked for this thread during the transfer, and a pending one taken back.
class PipeSignalBlock {
 public:
  // Blocks SIGPIPE for this thread only, keeping the old mask so it can be restored.
  PipeSignalBlock() {
    ::sigemptyset(&pipe_);
    ::sigaddset(&pipe_, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
  }
  ~PipeSignalBlock() {
    const timespec no_wait{0, 0};
    // A SIGPIPE raised while blocked stays pending. A zero-timeout sigtimedwait removes it before
    // the mask is restored, so it is never delivered afterwards.
    while (::sigtimedwait(&pipe_, nullptr, &no_wait) == SIGPIPE) {
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalBlock(const PipeSignalBlock&) = delete;
  PipeSignalBlock& operator=(const PipeSignalBlock&) = delete;

 private:
  sigset_t pipe_;
  sigset_t previous_;
};

// What the transfer collects; also where the bounds and the stop token are enforced.
struct Transfer {
  // Bytes the collected body may hold. It is not applied when streaming to body_sink.
  std::size_t body_limit = 0;
  // Bytes that all header lines together may take, across every head received, 1xx heads included.
  std::size_t head_limit = 0;
  std::size_t head_taken = 0;
  // Set by either callback when a limit cut the transfer. send then reports TooLarge instead of
  // curl's code.
  bool over_limit = false;
  std::stop_token stop;
  std::vector<HttpHeader> headers;
  std::string body;
  // Points at send's argument and is only used during curl_easy_perform.
  const HttpRequest* request = nullptr;
  std::uint16_t status = 0;     // of the head being read
  bool head_passed = false;     // the final head went to on_head
  bool caller_ended = false;    // a streaming callback said no
};

// Streaming: the head is handed over once, before the first piece (or at the end of an empty body).
bool pass_head(Transfer& transfer) {
  // head_passed is set before on_head runs, so a head is never offered twice, even after a
  // refusal.
  if (transfer.head_passed) return true;
  transfer.head_passed = true;
  if (!transfer.request->on_head) return true;
  if (transfer.request->on_head(HttpResponseHead{transfer.status, transfer.headers})) return true;
  // The refusal is remembered so that send reports Cancelled instead of curl's write error.
  transfer.caller_ended = true;
  return false;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  // The room left is head_limit minus head_taken, floored at zero so the subtraction cannot wrap.
  // For example, a limit of 100 with 90 taken refuses a 20-byte line. Returning anything but
  // length makes curl abort the transfer.
  if (length > transfer->head_limit - std::min(transfer->head_taken, transfer->head_limit)) {
    transfer->over_limit = true;
    return 0;
  }
  transfer->head_taken += length;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // A new status line starts the head of a later answer (after a 1xx): only the last one counts.
  if (line.starts_with("HTTP/")) {
    transfer->headers.clear();
    const auto space = line.find(' ');
    transfer->status = 0;
    // A status needs three characters after the first space. "HTTP/2 200" gives 200, while
    // "HTTP/1.1 2x0" gives 0 because a non-digit was found.
    if (space != std::string_view::npos && line.size() >= space + 4) {
      std::uint16_t status = 0;
      bool digits = true;
      for (const char c : line.substr(space + 1, 3)) {
        digits = digits && c >= '0' && c <= '9';
        status = static_cast<std::uint16_t>(status * 10 + (c - '0'));
      }
      transfer->status = digits ? status : 0;
    }
    // The status line itself is not stored as a header.
    return length;
  }
  // The empty line ends a head; the streaming caller sees the final one.
  if (line.empty() && transfer->request->body_sink && transfer->status >= 200) {
    return pass_head(*transfer) ? length : 0;
  }
  const auto colon = line.find(':');
  // Lines without a colon are skipped, such as the blank line when not streaming.
  if (colon == std::string_view::npos) return length;
  // Spaces and tabs around the value are trimmed. The name is kept exactly as sent.
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  transfer->headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer->request->body_sink) {
    // The head reaches the caller before the first piece of the body.
    if (!pass_head(*transfer)) return 0;
    if (transfer->request->body_sink(std::string_view(data, length))) return length;
    transfer->caller_ended = true;
    return 0;
  }
  // body.size() never exceeds body_limit, so this subtraction cannot wrap. A piece that would
  // overflow the limit stops the transfer.
  if (length > transfer->body_limit - transfer->body.size()) {
    transfer->over_limit = true;
    return 0;
  }
  transfer->body.append(data, length);
  return length;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return makes curl abort with CURLE_ABORTED_BY_CALLBACK, which kind_of maps to
  // Cancelled.
  return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

// Groups curl codes by cause. Any code not listed counts as Transport.
HttpErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpErrorKind::InvalidRequest;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
    case CURLE_NOT_BUILT_IN:
    case CURLE_UNKNOWN_OPTION:
      return HttpErrorKind::Setup;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PROXY:
      return HttpErrorKind::Unreachable;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return HttpErrorKind::Tls;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpErrorKind::Timeout;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpErrorKind::TooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpErrorKind::Cancelled;
    default:
      return HttpErrorKind::Transport;
  }
}

std::expected<void, HttpError> check_request(const HttpRequest& request) {
  // The method must also be all upper-case letters, so "get" and "M-SEARCH" are both refused.
  if (!is_token(request.method) ||
      !std::all_of(request.method.begin(), request.method.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return std::unexpected(error(HttpErrorKind::InvalidRequest, "the request method is not valid"));
  }
  for (const auto& header : request.headers) {
    if (!is_token(header.name)) {
      return std::unexpected(error(HttpErrorKind::InvalidRequest, "invalid request header name"));
    }
    // CR and LF would start a header of the value's choosing.
    if (has_control(header.value, true)) {
      return std::unexpected(error(HttpErrorKind::InvalidRequest, "invalid request header value"));
    }
  }
  return {};
}

}  // namespace

// An IPv4 host is loopback when the top byte of its stored value is 127, so any 127.x.y.z address
// counts. An IPv6 host counts only when its hostname reads [::1], and a name such as localhost
// never counts.
bool is_loopback_address(const url::Url& target) {
  const auto& host = target.host_record();
  if (!host) return false;
  if (host->kind == url::HostKind::IPv4) return (host->ipv4 >> 24) == 127;
  return host->kind == url::HostKind::IPv6 && target.hostname() == "[::1]";
}

std::string_view http_error_kind_name(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::InvalidRequest: return "invalid_request";
    case HttpErrorKind::Setup: return "setup";
    case HttpErrorKind::Unreachable: return "unreachable";
    case HttpErrorKind::Tls: return "tls";
    case HttpErrorKind::Timeout: return "timeout";
    case HttpErrorKind::TooLarge: return "too_large";
    case HttpErrorKind::Cancelled: return "cancelled";
    case HttpErrorKind::Transport: return "transport";
  }
  // Reached only for a value that is none of the listed kinds.
  return "transport";
}

namespace {

// Names match without regard to case. The first header with that name wins, so later duplicates
// are never returned.
std::optional<std::string_view> find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
  for (const auto& header : headers) {
    if (header.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), header.name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        })) {
      return std::string_view(header.value);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> HttpResponse::header(std::string_view name) const { return find_header(headers, name); }

std::optional<std::string_view> HttpResponseHead::header(std::string_view name) const {
  return find_header(headers, name);
}

HttpResult HttpsClient::send(const HttpRequest& request, std::stop_token stop) const {
  if (auto checked = check_request(request); !checked) return std::unexpected(checked.error());
  // The URL parser would drop tabs and line breaks silently; a URL holding one is refused instead.
  if (has_control(request.url, false)) {
    return std::unexpected(error(HttpErrorKind::InvalidRequest, "the address holds a control character"));
  }
  const auto target = url::parse(request.url);
  if (!target) return std::unexpected(error(HttpErrorKind::InvalidRequest, "the address is not valid: " + target.error().reason));
  const bool plain = target->scheme() == "http";
  // Plain http passes only to a loopback host, and every other scheme stops here.
  if (target->scheme() != "https" && !(plain && is_loopback_address(*target))) {
    return std::unexpected(error(HttpErrorKind::InvalidRequest, "only https addresses are allowed"));
  }
  if (!target->username().empty() || !target->password().empty()) {
    return std::unexpected(error(HttpErrorKind::InvalidRequest, "the address must not carry credentials"));
  }
  // A zero deadline would mean no timeout at all to curl, so it is refused.
  if (request.deadline.count() <= 0) {
    return std::unexpected(error(HttpErrorKind::InvalidRequest, "the deadline must be positive"));
  }

  init_curl_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return std::unexpected(error(HttpErrorKind::Setup, curl_easy_strerror(CURLE_FAILED_INIT)));
  std::unique_ptr<curl_slist, ListDeleter> headers;
  std::vector<std::string> lines;
  for (const auto& header : request.headers) lines.push_back(header.name + ": " + header.value);
  lines.emplace_back("Expect:");  // no 100-continue round trip
  for (const auto& line : lines) {
    // The returned pointer heads the whole list, old nodes included. Ownership therefore moves to
    // it without freeing the earlier head, and on a null return the old list stays owned and is
    // freed.
    auto* extended = curl_slist_append(headers.get(), line.c_str());
    if (!extended) return std::unexpected(error(HttpErrorKind::Setup, curl_easy_strerror(CURLE_OUT_OF_MEMORY)));
    (void)headers.release();
    headers.reset(extended);
  }

  // transfer lives in this frame. curl holds its address only during curl_easy_perform.
  Transfer transfer;
  transfer.body_limit = request.body_limit;
  transfer.head_limit = request.head_limit;
  transfer.stop = stop;
  transfer.request = &request;
  // curl fetches the parser's normalized href, not the caller's raw text.
  const std::string address = target->href();
  const std::string ca_bundle = settings_.ca_bundle.string();

  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  // Limits curl to the one scheme already checked.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plain ? "http" : "https");
  // Redirects are not followed, so a 3xx comes back as a response for the caller to judge.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.deadline.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // An empty proxy, not an unset one: libcurl would otherwise take it from the environment.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  // NOPROXY "*" bypasses proxies for every host as well.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  // The peer's chain and its host name are both checked against the certificate. The value 2 is
  // the one that checks the name.
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // TLS 1.2 is the lowest version accepted.
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  // Only the configured bundle is trusted. Setting CAPATH to null turns off any default
  // certificate directory.
  curl_easy_setopt(h, CURLOPT_CAINFO, ca_bundle.c_str());
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  // Without a sink, curl also refuses an announced size over body_limit before reading it
  // (CURLE_FILESIZE_EXCEEDED, reported as TooLarge).
  if (!request.body_sink) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.body_limit));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  // HEAD uses NOBODY so curl waits for no body. Methods other than GET, and a GET that carries a
  // body, are sent by name.
  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" || request.body) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (request.body) {
    // An explicit size lets the body hold NUL bytes. curl reads from request.body in place, and
    // that buffer outlives the transfer.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->data());
  }

  CURLcode result = CURLE_OK;
  {
    // The block spans only curl_easy_perform, where the TLS writes happen.
    PipeSignalBlock no_pipe_signal;
    result = curl_easy_perform(h);
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A status outside 1..65535 is kept as 0.
  const auto kept = static_cast<std::uint16_t>(status > 0 && status <= 65535 ? status : 0);
  // An empty streamed body never reaches on_body, so the final head is passed here. If the caller
  // refuses it, the exchange still ends as Cancelled.
  if (result == CURLE_OK && request.body_sink && kept != 0 && !pass_head(transfer)) {
    return std::unexpected(error(HttpErrorKind::Cancelled, "the caller ended the exchange", kept));
  }
  // A refusal from the sink or from on_head surfaces from curl as a write error. It is reported as
  // Cancelled, not Transport.
  if (result != CURLE_OK && transfer.caller_ended) {
    return std::unexpected(error(HttpErrorKind::Cancelled, "the caller ended the exchange", kept));
  }
  if (result != CURLE_OK) {
    // over_limit takes precedence over curl's code, so a head or body cut by a limit reads
    // TooLarge.
    const HttpErrorKind kind = transfer.over_limit ? HttpErrorKind::TooLarge : kind_of(result);
    // libcurl's detail text may quote the address, and with it a secret of its query.
    std::string text = kind == HttpErrorKind::TooLarge ? std::string("the answer is too large")
                                                       : std::string(curl_easy_strerror(result));
    return std::unexpected(error(kind, std::move(text), kept));
  }
  // A transfer that succeeded without any status line is still an error.
  if (kept == 0) return std::unexpected(error(HttpErrorKind::Transport, "the answer carried no HTTP status"));
  // The headers are those of the last head. The body stays empty when it was streamed.
  return HttpResponse{kept, std::move(transfer.headers), std::move(transfer.body)};
}

}  // namespace corvane::net
