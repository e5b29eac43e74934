#include "json/strict_json.hpp"

#include <optional>

namespace corvane::json {
namespace {

// Builds the node tree from the SAX events of nlohmann's parser.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return put(Node{nullptr}); }
  bool boolean(bool value) override { return put(Node{value}); }
  bool number_integer(number_integer_t value) override { return put(Node{std::int64_t{value}}); }
  bool number_unsigned(number_unsigned_t value) override { return put(Node{std::uint64_t{value}}); }
  bool number_float(number_float_t value, const string_t&) override { return put(Node{double{value}}); }
  bool string(string_t& value) override { return put(Node{std::move(value)}); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Node{Members{}}); }
  bool key(string_t& value) override {
    std::get<Members>(open_.back()->value).push_back(Member{std::move(value), Node{}});
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node{Items{}}); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error_ = ex.what();
    return false;
  }

  Node take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  // The place a new value goes: the root, the latest member of an open object, or
  // a new item of an open array.
  Node* slot() {
    if (open_.empty()) return &root_;
    Node* parent = open_.back();
    if (auto* members = std::get_if<Members>(&parent->value)) return &members->back().value;
    auto& items = std::get<Items>(parent->value);
    items.emplace_back();
    return &items.back();
  }
  bool put(Node node) {
    *slot() = std::move(node);
    return true;
  }
  bool open(Node node) {
    Node* target = slot();
    *target = std::move(node);
    open_.push_back(target);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Node root_;
  std::vector<Node*> open_;
  std::string error_;
};

}  // namespace

bool Node::is_number() const {
  return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<std::uint64_t>(value) ||
         std::holds_alternative<double>(value);
}

std::expected<Node, std::string> parse_strict(std::string_view text) {
  TreeBuilder builder;
  const bool ok = nlohmann::json::sax_parse(text, &builder, nlohmann::json::input_format_t::json, true);
  if (!ok) {
    return std::unexpected(builder.error().empty() ? std::string("JSON text could not be parsed") : builder.error());
  }
  return builder.take_root();
}

nlohmann::json to_json(const Node& node) {
  return std::visit(
      [](const auto& v) -> nlohmann::json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, Items>) {
          auto array = nlohmann::json::array();
          for (const auto& item : v) array.push_back(to_json(item));
          return array;
        } else if constexpr (std::is_same_v<T, Members>) {
          auto object = nlohmann::json::object();
          for (const auto& member : v) object[member.key] = to_json(member.value);
          return object;
        } else {
          return nlohmann::json(v);
        }
      },
      node.value);
}

std::optional<double> number_value(const Node& node) {
  if (const auto* i = std::get_if<std::int64_t>(&node.value)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&node.value)) return static_cast<double>(*u);
  if (const auto* d = std::get_if<double>(&node.value)) return *d;
  return std::nullopt;
}

}  // namespace corvane::json
