// Path, query and fragment states.
#include "url/percent_encode.hpp"
#include "url/url_parser.hpp"
#include "url/url_path.hpp"

namespace corvane::url {

// Special URLs consume one leading "/" or "\" and reread any other byte. Non-special ones may go
// straight to the query or fragment. At kEof the state stays and the path stays empty.
void UrlParser::path_start(int c) {
  if (special_) {
    state_ = State::Path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    state_ = State::Path;
    if (c != '/') --pointer_;
  }
}

void UrlParser::path(int c) {
  const bool slash = c == '/' || is_special_backslash(c);
  if (!(slash || c == kEof || c == '?' || c == '#')) {
    append_percent_encoded(buffer_, static_cast<unsigned char>(c), EncodeSet::Path);
    return;
  }
  // A dot segment ending at the end, "?" or "#" leaves a trailing empty segment. For "/a/..", the
  // path [a] is shortened to [] and "" is then added, which gives "/".
  if (is_double_dot_segment(buffer_)) {
    shorten_path(url_.path_, url_.scheme_);
    if (!slash) url_.path_.emplace_back();
  } else if (is_single_dot_segment(buffer_)) {
    if (!slash) url_.path_.emplace_back();
  } else {
    // Only the first segment of a file URL is normalised this way, so "C|" becomes "C:".
    if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
    url_.path_.push_back(std::move(buffer_));
  }
  buffer_.clear();
  if (c == '?') start_query();
  if (c == '#') start_fragment();
}

void UrlParser::opaque_path(int c) {
  if (c == '?') {
    start_query();
  } else if (c == '#') {
    start_fragment();
  } else if (c != kEof) {
    append_percent_encoded(*url_.opaque_path_, static_cast<unsigned char>(c), EncodeSet::C0Control);
  }
}

void UrlParser::query(int c) {
  // The raw query is collected and percent-encoded in one go at "#" or the end. The encode set
  // depends on whether the scheme is special.
  if (c != '#' && c != kEof) {
    buffer_ += static_cast<char>(c);
    return;
  }
  *url_.query_ += percent_encode(buffer_, special_ ? EncodeSet::SpecialQuery : EncodeSet::Query);
  buffer_.clear();
  if (c == '#') start_fragment();
}

void UrlParser::fragment(int c) {
  // Each fragment byte is encoded as it arrives. kEof adds nothing.
  if (c != kEof) append_percent_encoded(*url_.fragment_, static_cast<unsigned char>(c), EncodeSet::Fragment);
}

}  // namespace corvane::url
