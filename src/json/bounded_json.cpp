#include "json/bounded_json.hpp"

namespace corvane::json {
namespace {

// nlohmann's own tree builder behind a depth count: the parse stops at the first
// array or object that would open past the limit.
template <typename Json>
class BoundedBuilder final : public nlohmann::json_sax<Json> {
  using Base = nlohmann::json_sax<Json>;

 public:
  BoundedBuilder(Json& root, std::size_t max_depth) : dom_(root, false), max_depth_(max_depth) {}

  bool null() override { return dom_.null(); }
  bool boolean(bool value) override { return dom_.boolean(value); }
  bool number_integer(typename Base::number_integer_t value) override { return dom_.number_integer(value); }
  bool number_unsigned(typename Base::number_unsigned_t value) override { return dom_.number_unsigned(value); }
  bool number_float(typename Base::number_float_t value, const typename Base::string_t& text) override {
    return dom_.number_float(value, text);
  }
  bool string(typename Base::string_t& value) override { return dom_.string(value); }
  bool binary(typename Base::binary_t&) override { return fail("binary values are not JSON"); }
  bool key(typename Base::string_t& value) override { return dom_.key(value); }

  bool start_object(std::size_t size) override { return open() && dom_.start_object(size); }
  bool end_object() override {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) override { return open() && dom_.start_array(size); }
  bool end_array() override {
    --depth_;
    return dom_.end_array();
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    return fail(ex.what());
  }

  const std::string& error() const { return error_; }

 private:
  bool open() {
    if (++depth_ <= max_depth_) return true;
    return fail("the JSON text nests deeper than " + std::to_string(max_depth_) + " levels");
  }
  bool fail(std::string text) {
    error_ = std::move(text);
    return false;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  std::string error_;
};

}  // namespace

template <typename Json>
std::expected<Json, std::string> parse_bounded(std::string_view text, std::size_t max_depth) {
  // nlohmann's reader takes a NUL byte for the end of the input and would accept
  // a value followed by one and anything at all. No JSON text holds a raw NUL.
  if (text.find('\0') != std::string_view::npos) return std::unexpected(std::string("the JSON text holds a NUL byte"));
  Json root;
  BoundedBuilder<Json> builder(root, max_depth);
  const bool ok = Json::sax_parse(text, &builder, Json::input_format_t::json, true);
  if (!ok) return std::unexpected(builder.error().empty() ? std::string("JSON text could not be parsed") : builder.error());
  return root;
}

template std::expected<nlohmann::json, std::string> parse_bounded<nlohmann::json>(std::string_view, std::size_t);
template std::expected<PageJson, std::string> parse_bounded<PageJson>(std::string_view, std::size_t);

}  // namespace corvane::json
