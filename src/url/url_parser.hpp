#pragma once
// The basic URL parser's state machine (internal to src/url). It walks the input byte
// by byte: every decision is about an ASCII character, and the bytes of a non-ASCII
// character are copied or percent-encoded one after another, which gives the same
// result as walking code points.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace corvane::url {

class UrlParser {
 public:
  // `input` must be valid UTF-8.
  UrlParser(std::string_view input, const Url* base);

  std::expected<Url, ParseError> run();

 private:
  enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };
  static constexpr int kEof = -1;
  using Step = std::expected<void, ParseError>;

  Step step(int c);

  // url_parser.cpp: scheme and relative states.
  Step scheme_start(int c);
  Step scheme(int c);
  Step no_scheme(int c);
  void special_relative_or_authority(int c);
  void path_or_authority(int c);
  void relative(int c);
  void relative_slash(int c);
  void special_authority_slashes(int c);
  void special_authority_ignore_slashes(int c);

  // url_parser_authority.cpp
  Step authority(int c);
  Step host(int c);
  Step port(int c);
  Step take_host(State next);  // parses the buffer as the host, then moves on

  // url_parser_file.cpp
  void file(int c);
  void file_slash(int c);
  Step file_host(int c);

  // url_parser_path.cpp
  void path_start(int c);
  void path(int c);
  void opaque_path(int c);
  void query(int c);
  void fragment(int c);

  bool special() const { return special_; }
  bool is_special_backslash(int c) const { return special_ && c == '\\'; }
  // The end of the input, "/", "?", "#", or "\" in a special URL.
  bool ends_authority(int c) const;
  bool remaining_starts_with(char c) const;
  // Whether the input from the current position on starts with a Windows drive letter.
  bool rest_starts_with_windows_drive_letter() const;
  void copy_authority_from_base();
  void start_query();
  void start_fragment();
  // "?" or "#" after a copied base: start the query or fragment; true when it did.
  bool starts_query_or_fragment(int c);
  void set_scheme(std::string scheme);

  std::string input_;
  const Url* base_;
  Url url_;
  State state_ = State::SchemeStart;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool special_ = false;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

ParseError parse_error(std::string_view reason);

}  // namespace corvane::url
