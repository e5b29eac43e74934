/*
 * Runs the URL Standard's basic parser as a state machine over bytes. parse gives the constructor
 * either the input as is or, when it holds non-ASCII bytes, the result of utf8_lossy, and the
 * constructor trims and strips it. run then feeds every byte and finally kEof to step, which
 * dispatches on state_. A state can move pointer_ back by one so that the next state rereads the
 * same byte, or forward to skip one. States share buffer_, url_ and special_. The first error
 * returned by a state ends the walk.
 */
#include "url/url_parser.hpp"

#include "url/scheme.hpp"
#include "url/url_path.hpp"
#include "text/utf8.hpp"

namespace corvane::url {
namespace {

// The unsigned cast keeps UTF-8 bytes of 0x80 and above, which are negative as signed char, from
// counting as controls.
bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }
bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_alphanumeric(int c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9'); }
char ascii_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string clean_input(std::string_view input) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (!is_tab_or_newline(c)) out += c;
  }
  return out;
}

}  // namespace

ParseError parse_error(std::string_view reason) { return ParseError{std::string(reason)}; }

std::expected<Url, ParseError> parse(std::string_view input, const Url* base) {
  // ASCII input skips the lossy conversion and its copy, because every ASCII string is already
  // valid UTF-8, as the constructor requires.
  if (corvane::text::is_ascii(input)) return UrlParser(input, base).run();
  return UrlParser(corvane::text::utf8_lossy(input), base).run();
}

UrlParser::UrlParser(std::string_view input, const Url* base) : input_(clean_input(input)), base_(base) {}

std::expected<Url, ParseError> UrlParser::run() {
  // pointer_ runs up to size inclusive, so the last step sees kEof. A state that sets pointer_
  // back at the end keeps the loop going, and kEof is then fed again to the next state.
  const auto size = static_cast<std::ptrdiff_t>(input_.size());
  for (pointer_ = 0;; ++pointer_) {
    // The unsigned cast maps bytes to 0..255, so no input byte can equal kEof (-1).
    const int c = pointer_ < size ? static_cast<unsigned char>(input_[pointer_]) : kEof;
    if (auto result = step(c); !result) return std::unexpected(std::move(result.error()));
    if (pointer_ >= size) break;
  }
  return std::move(url_);
}

UrlParser::Step UrlParser::step(int c) {
  switch (state_) {
    case State::SchemeStart: return scheme_start(c);
    case State::Scheme: return scheme(c);
    case State::NoScheme: return no_scheme(c);
    // These states return void because they cannot fail. Only the states that return their Step
    // can stop the parse.
    case State::SpecialRelativeOrAuthority: special_relative_or_authority(c); break;
    case State::PathOrAuthority: path_or_authority(c); break;
    case State::Relative: relative(c); break;
    case State::RelativeSlash: relative_slash(c); break;
    case State::SpecialAuthoritySlashes: special_authority_slashes(c); break;
    case State::SpecialAuthorityIgnoreSlashes: special_authority_ignore_slashes(c); break;
    case State::Authority: return authority(c);
    case State::Host: return host(c);
    case State::Port: return port(c);
    case State::File: file(c); break;
    case State::FileSlash: file_slash(c); break;
    case State::FileHost: return file_host(c);
    case State::PathStart: path_start(c); break;
    case State::Path: path(c); break;
    case State::OpaquePath: opaque_path(c); break;
    case State::Query: query(c); break;
    case State::Fragment: fragment(c); break;
  }
  return {};
}

// Looks at the byte after the current one, not at the current one.
bool UrlParser::remaining_starts_with(char c) const {
  const auto next = static_cast<std::size_t>(pointer_ + 1);
  return next < input_.size() && input_[next] == c;
}

bool UrlParser::rest_starts_with_windows_drive_letter() const {
  const auto here = static_cast<std::size_t>(pointer_);
  // Unlike remaining_starts_with, this check includes the current byte.
  return here < input_.size() && starts_with_windows_drive_letter(std::string_view(input_).substr(here));
}

// special_ is recomputed here each time, so later states follow whichever scheme was set last,
// whether it came from the input, the base or "file".
void UrlParser::set_scheme(std::string scheme) {
  url_.scheme_ = std::move(scheme);
  special_ = is_special_scheme(url_.scheme_);
}

// Copies only user info, host and port. Path and query are copied by the callers that need them.
void UrlParser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

// An empty string marks a "?" that was seen, which is distinct from nullopt, meaning no query. In
// the relative states it also replaces a query copied from the base.
void UrlParser::start_query() {
  url_.query_ = std::string();
  state_ = State::Query;
}

void UrlParser::start_fragment() {
  url_.fragment_ = std::string();
  state_ = State::Fragment;
}

bool UrlParser::starts_query_or_fragment(int c) {
  if (c == '?') {
    start_query();
    return true;
  }
  if (c == '#') {
    start_fragment();
    return true;
  }
  return false;
}

UrlParser::Step UrlParser::scheme_start(int c) {
  if (is_ascii_alpha(c)) {
    buffer_ += ascii_lower(c);
    state_ = State::Scheme;
  } else {
    state_ = State::NoScheme;
    // Stepping back makes NoScheme reread this same non-letter byte.
    --pointer_;
  }
  return {};
}

UrlParser::Step UrlParser::scheme(int c) {
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    buffer_ += ascii_lower(c);
    return {};
  }
  if (c != ':') {
    // Not a scheme after all: read the whole input again as a relative URL.
    buffer_.clear();
    state_ = State::NoScheme;
    // With -1, the loop's increment restarts at byte 0. This covers "a/b", and also "abc" without
    // a colon, which reaches here on kEof.
    pointer_ = -1;
    return {};
  }
  // A moved-from string is valid but unspecified, so the buffer is cleared before it is reused.
  set_scheme(std::move(buffer_));
  buffer_.clear();
  if (url_.scheme_ == "file") {
    state_ = State::File;
  } else if (special_ && base_ && base_->scheme_ == url_.scheme_) {
    state_ = State::SpecialRelativeOrAuthority;
  } else if (special_) {
    state_ = State::SpecialAuthoritySlashes;
  } else if (remaining_starts_with('/')) {
    state_ = State::PathOrAuthority;
    ++pointer_;
  } else {
    url_.opaque_path_ = std::string();
    state_ = State::OpaquePath;
  }
  return {};
}

UrlParser::Step UrlParser::no_scheme(int c) {
  // This fails with no base, or with an opaque-path base unless the input starts with "#". For
  // example, "#f" against "mailto:x" keeps its path and query and takes only a new fragment.
  if (!base_ || (base_->has_opaque_path() && c != '#')) {
    return std::unexpected(parse_error("the URL has no scheme and no base to resolve it against"));
  }
  if (base_->has_opaque_path()) {
    set_scheme(base_->scheme_);
    url_.opaque_path_ = base_->opaque_path_;
    url_.query_ = base_->query_;
    start_fragment();
  } else if (base_->scheme_ != "file") {
    state_ = State::Relative;
    --pointer_;
  } else {
    state_ = State::File;
    --pointer_;
  }
  return {};
}

void UrlParser::special_relative_or_authority(int c) {
  // "//" skips both slashes: one through ++pointer_ and one through the loop's increment.
  if (c == '/' && remaining_starts_with('/')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = State::Relative;
    --pointer_;
  }
}

void UrlParser::path_or_authority(int c) {
  if (c == '/') {
    state_ = State::Authority;
  } else {
    state_ = State::Path;
    --pointer_;
  }
}

void UrlParser::relative(int c) {
  set_scheme(base_->scheme_);
  if (c == '/' || is_special_backslash(c)) {
    state_ = State::RelativeSlash;
    return;
  }
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (starts_query_or_fragment(c) || c == kEof) return;
  url_.query_.reset();
  shorten_path(url_.path_, url_.scheme_);
  state_ = State::Path;
  --pointer_;
}

void UrlParser::relative_slash(int c) {
  if (special_ && (c == '/' || c == '\\')) {
    state_ = State::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = State::Authority;
  } else {
    // A path such as "x" after a single "/" keeps the base's authority. Path starts empty, so the
    // result is an absolute path from the base host.
    copy_authority_from_base();
    state_ = State::Path;
    --pointer_;
  }
}

void UrlParser::special_authority_slashes(int c) {
  state_ = State::SpecialAuthorityIgnoreSlashes;
  // Without "//", the byte is reread in the ignore-slashes state, so "http:h" still reaches
  // Authority with "h".
  if (c == '/' && remaining_starts_with('/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
}

void UrlParser::special_authority_ignore_slashes(int c) {
  if (c != '/' && c != '\\') {
    state_ = State::Authority;
    --pointer_;
  }
}

}  // namespace corvane::url
