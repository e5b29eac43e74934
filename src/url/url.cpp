#include "url/url.hpp"

#include "url/scheme.hpp"

namespace corvane::url {
namespace {

std::string tuple_origin(const Url& url) {
  std::string out = url.scheme() + "://" + url.hostname();
  // The port is added only when port_number() holds a value.
  if (url.port_number()) out += ":" + std::to_string(*url.port_number());
  return out;
}

}  // namespace

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::serialize(bool exclude_fragment) const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (includes_credentials()) {
      out += username_;
      // The colon is written only for a non-empty password, so an empty password gives
      // "user@host".
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += host_->serialize();
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && path_.size() > 1 && path_.front().empty()) {
    // Without "/." the path "//x" would read back as a host.
    out += "/.";
  }
  out += pathname();
  // A query that is present but empty still writes "?", unlike search(), which returns "" for it.
  if (query_) out += "?" + *query_;
  if (fragment_ && !exclude_fragment) out += "#" + *fragment_;
  return out;
}

bool Url::set_special_scheme(std::string_view scheme) {
  // Only a switch between special schemes other than file is allowed: http to https works, but
  // http to file or file to http is refused.
  if (!is_special() || !is_special_scheme(scheme) || scheme == "file" || scheme_ == "file") return false;
  scheme_ = std::string(scheme);
  if (port_ && port_ == default_port(scheme_)) port_.reset();
  return true;
}

std::string Url::href() const { return serialize(); }

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL's origin is that of the web URL it wraps.
    const auto inner = parse(pathname());
    if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return tuple_origin(*inner);
    return "null";
  }
  // Only these five schemes have a tuple origin; file and all other schemes give "null".
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    return tuple_origin(*this);
  }
  return "null";
}

std::string Url::protocol() const { return scheme_ + ":"; }

std::string Url::host() const {
  if (!host_) return {};
  // host() includes the port, while hostname() never does.
  if (!port_) return host_->serialize();
  return host_->serialize() + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_ ? host_->serialize() : std::string(); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
  // An opaque path is returned as it is. Otherwise each segment gets a leading "/", so an empty
  // segment list gives "".
  if (opaque_path_) return *opaque_path_;
  std::string out;
  for (const auto& segment : path_) out += "/" + segment;
  return out;
}

// Both search() and hash() give "" for a part that is missing or empty.
std::string Url::search() const { return query_ && !query_->empty() ? "?" + *query_ : std::string(); }

std::string Url::hash() const { return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string(); }

}  // namespace corvane::url
