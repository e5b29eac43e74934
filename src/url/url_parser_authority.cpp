// Authority states: user info, host and port.
#include "url/percent_encode.hpp"
#include "url/scheme.hpp"
#include "url/url_parser.hpp"

namespace corvane::url {

bool UrlParser::ends_authority(int c) const {
  return c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c);
}

// The text is buffered until "@" or the end of the authority. At "@", the buffer so far is user
// info and is percent-encoded into the username, or into the password after a ":".
UrlParser::Step UrlParser::authority(int c) {
  if (c == '@') {
    // Only the last "@" ends the user info; earlier ones belong to it.
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (const char byte : buffer_) {
      // password_token_seen_ persists across "@" rounds, so only the very first ":" splits the
      // username from the password. Later colons go into the password.
      if (byte == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      auto& target = password_token_seen_ ? url_.password_ : url_.username_;
      append_percent_encoded(target, static_cast<unsigned char>(byte), EncodeSet::Userinfo);
    }
    buffer_.clear();
    return {};
  }
  if (ends_authority(c)) {
    if (at_sign_seen_ && buffer_.empty()) return std::unexpected(parse_error("the host is missing"));
    // The buffer holds the host text, so pointer_ is rewound over it. For "u@h/" at "/" with
    // buffer "h", pointer_ moves back 2, and the increment lands on "h" for the Host state.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::Host;
    return {};
  }
  buffer_ += static_cast<char>(c);
  return {};
}

UrlParser::Step UrlParser::take_host(State next) {
  auto parsed = parse_host(buffer_, !special_);
  if (!parsed) return std::unexpected(parse_error(parsed.error()));
  url_.host_ = std::move(*parsed);
  buffer_.clear();
  state_ = next;
  return {};
}

UrlParser::Step UrlParser::host(int c) {
  // inside_brackets_ tracks "[...]", so the colons of an IPv6 literal stay in the host instead of
  // starting the port.
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return std::unexpected(parse_error("the host is missing"));
    return take_host(State::Port);
  }
  if (ends_authority(c)) {
    --pointer_;
    // Only special URLs need a host here. Non-special ones pass an empty buffer to parse_host.
    if (special_ && buffer_.empty()) return std::unexpected(parse_error("the host is missing"));
    return take_host(State::PathStart);
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  buffer_ += static_cast<char>(c);
  return {};
}

UrlParser::Step UrlParser::port(int c) {
  if (c >= '0' && c <= '9') {
    buffer_ += static_cast<char>(c);
    return {};
  }
  if (!ends_authority(c)) return std::unexpected(parse_error("the port is not a number"));
  if (!buffer_.empty()) {
    // The check runs after each digit, so long digit runs cannot overflow. "99999" fails at its
    // fifth digit, since 99999 > 65535.
    std::uint32_t port = 0;
    for (const char digit : buffer_) {
      port = port * 10 + static_cast<std::uint32_t>(digit - '0');
      if (port > 65535) return std::unexpected(parse_error("the port is out of range"));
    }
    url_.port_ = static_cast<std::uint16_t>(port);
    if (default_port(url_.scheme_) == url_.port_) url_.port_.reset();
    buffer_.clear();
  }
  state_ = State::PathStart;
  --pointer_;
  return {};
}

}  // namespace corvane::url
