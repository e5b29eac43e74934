#pragma once
// A raw reader and writer of the keyring for tests: it reads and writes items
// of the vault's schema as the vault lays them out, but never goes through the
// vault, checks no limit and never runs recovery. Every failure throws
// std::runtime_error. Each call opens its own connection to the service.
#include <map>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::test {

struct RawItem {
  std::string label;
  std::map<std::string, std::string> attributes;
  std::optional<std::string> secret;  // nothing while locked
  bool operator==(const RawItem&) const = default;
  bool operator<(const RawItem& other) const;
};

// Readable failure output in tests.
void PrintTo(const RawItem& item, std::ostream* out);

// Every item of every collection, whatever its schema, sorted.
std::vector<RawItem> raw_list_items();

// An item of the vault's schema for (service, key): target key.service, user key.
void raw_store(std::string_view service, std::string_view key, std::string_view bytes);
// The same with the attributes given one by one (a target in another case).
void raw_store_attributes(std::string_view target, std::string_view service, std::string_view user,
                          std::string_view bytes);
std::optional<std::string> raw_lookup(std::string_view service, std::string_view key);
void raw_clear(std::string_view service, std::string_view key);

// An item of another program's schema.
void raw_store_foreign(std::string_view name, std::string_view secret);

// Locks the default collection through libsecret.
void lock_default_keyring_collection();

}  // namespace corvane::test
