#pragma once
// JSON on its way to the page: every command answer and event payload, and the
// replies the host passes on. Objects keep their members in the order they were
// written, the order the page reads them in.
//
// nlohmann::json sorts its members and any other JSON type converts to any other
// without a word, so PageJson refuses to take an object from another JSON type
// at compile time, however deep it sits in the value: build answers as PageJson
// from the start, or say that name order is meant with in_name_order().
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace corvane {

template <typename T, typename = void>
struct PageSerializer : nlohmann::adl_serializer<T, void> {};

using PageJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t,
                                      std::uint64_t, double, std::allocator, PageSerializer>;

// Every conversion from another JSON type passes its objects through here (a
// std::map<std::string, nlohmann::json> as well): the build stops.
template <typename Map>
struct PageSerializer<Map, std::enable_if_t<nlohmann::detail::is_basic_json<typename Map::mapped_type>::value &&
                                            !std::is_same_v<typename Map::mapped_type, PageJson>>> {
  template <typename Json, typename Value>
  static void to_json(Json&, Value&&) {
    static_assert(!sizeof(Value),
                  "another JSON type would reach the page in an order nobody wrote: build the value as PageJson, "
                  "or state that name order is meant with in_name_order()");
  }
};

// A value whose members are meant in ascending name order (values the host keeps
// as nlohmann::json). Objects inside it keep that order too.
inline PageJson in_name_order(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::object: {
      PageJson out = PageJson::object();
      for (const auto& [name, member] : value.items()) out.emplace(name, in_name_order(member));
      return out;
    }
    case Type::array: {
      PageJson out = PageJson::array();
      for (const auto& element : value) out.push_back(in_name_order(element));
      return out;
    }
    case Type::string: return value.get_ref<const std::string&>();
    case Type::boolean: return value.get<bool>();
    case Type::number_integer: return value.get<std::int64_t>();
    case Type::number_unsigned: return value.get<std::uint64_t>();
    case Type::number_float: return value.get<double>();
    case Type::binary: return PageJson::binary(value.get_binary());
    case Type::discarded: return PageJson(Type::discarded);
    case Type::null: break;
  }
  return nullptr;
}

}  // namespace corvane
