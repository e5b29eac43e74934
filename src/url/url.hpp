#pragma once
// A parsed URL (URL Standard, basic URL parser without state override) and its
// components as a browser's URL object shows them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/host.hpp"

namespace corvane::url {

struct ParseError {
  std::string reason;  // e.g. "the port is out of range"
};

class Url {
 public:
  // Components in the form of a browser's URL object.
  std::string href() const;      // the serialisation
  std::string origin() const;    // "https://example.com:8080", or "null" when opaque
  std::string protocol() const;  // scheme + ":"
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  std::string host() const;      // hostname plus ":port" when there is a port
  std::string hostname() const;  // serialised host, "" when there is none
  std::string port() const;      // "" for none or the scheme's default port
  std::string pathname() const;
  std::string search() const;    // "?" + query, "" when the query is absent or empty
  std::string hash() const;      // "#" + fragment, "" when absent or empty

  HostKind host_kind() const { return host_ ? host_->kind : HostKind::None; }

  // The record itself.
  const std::string& scheme() const { return scheme_; }
  bool is_special() const;
  const std::optional<Host>& host_record() const { return host_; }
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_.has_value(); }
  const std::vector<std::string>& path_segments() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  std::string serialize(bool exclude_fragment = false) const;

  // The scheme setter between special schemes other than file (http to https):
  // a port equal to the new scheme's default is dropped. False, unchanged, when
  // the change is not one the URL Standard allows.
  bool set_special_scheme(std::string_view scheme);
  // Replaces the query with already-encoded text; nullopt removes it and its "?".
  void set_query(std::optional<std::string> query) { query_ = std::move(query); }

 private:
  friend class UrlParser;

  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<Host> host_;
  std::optional<std::uint16_t> port_;
  std::optional<std::string> opaque_path_;  // set for URLs such as "mailto:x"
  std::vector<std::string> path_;           // segments of a hierarchical path
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

// Parses `input` (UTF-8; invalid sequences count as U+FFFD), against `base` when given.
std::expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

}  // namespace corvane::url
