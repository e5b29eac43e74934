// File-URL states: "file:" takes an optional host and keeps Windows drive letters
// as the first path segment.
#include "url/url_parser.hpp"
#include "url/url_path.hpp"

namespace corvane::url {

void UrlParser::file(int c) {
  set_scheme("file");
  url_.host_ = Host{};
  if (c == '/' || c == '\\') {
    state_ = State::FileSlash;
    return;
  }
  if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (starts_query_or_fragment(c) || c == kEof) return;
    url_.query_.reset();
    if (rest_starts_with_windows_drive_letter()) {
      url_.path_.clear();  // a drive letter starts a new absolute path
    } else {
      shorten_path(url_.path_, url_.scheme_);
    }
    state_ = State::Path;
    --pointer_;
    return;
  }
  state_ = State::Path;
  --pointer_;
}

void UrlParser::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::FileHost;
    return;
  }
  if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    if (!rest_starts_with_windows_drive_letter() && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(base_->path_.front())) {
      url_.path_.push_back(base_->path_.front());
    }
  }
  state_ = State::Path;
  --pointer_;
}

UrlParser::Step UrlParser::file_host(int c) {
  if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
    buffer_ += static_cast<char>(c);
    return {};
  }
  --pointer_;
  if (is_windows_drive_letter(buffer_)) {
    // "file://C:/x": the drive letter is no host. The buffer stays and becomes the
    // first path segment.
    state_ = State::Path;
    return {};
  }
  if (buffer_.empty()) {
    url_.host_ = Host{};
    state_ = State::PathStart;
    return {};
  }
  auto parsed = parse_host(buffer_, !special_);
  if (!parsed) return std::unexpected(parse_error(parsed.error()));
  if (parsed->kind == HostKind::Domain && parsed->name == "localhost") parsed = Host{};
  url_.host_ = std::move(*parsed);
  buffer_.clear();
  state_ = State::PathStart;
  return {};
}

}  // namespace corvane::url
