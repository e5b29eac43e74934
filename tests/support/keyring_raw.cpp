/*
 * Reads and writes Secret Service items directly through libsecret, for tests that check what the
 * vault left in the keyring. Each public call builds its own Service, Attributes table and Error,
 * and their destructors free them whether the call returns or throws. Vault-schema items are
 * addressed by the three attributes target, service and user, which add_address and
 * raw_store_attributes fill the same way. raw_list_items ignores schemas and returns every item
 * sorted, so tests can compare whole keyrings.
 */
#include "support/keyring_raw.hpp"

#include <gio/gio.h>
// Alias reads and locking by D-Bus path sit behind this switch.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "platform/credential_schema.hpp"

namespace corvane::test {
namespace {

// A second schema with one string attribute, name. The entry with a nullptr name ends the
// attribute list, and the trailing nullptrs fill the reserved fields.
const SecretSchema kForeignSchema = {"org.example.Foreign",
                                     SECRET_SCHEMA_NONE,
                                     {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Owns the GError that a libsecret call fills through &error, and frees it on scope exit, even
// while fail's exception unwinds. fail copies the message into the exception first.
struct Error {
  GError* error = nullptr;
  ~Error() { g_clear_error(&error); }
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(what + ": " + (error ? error->message : "no error given"));
  }
};

// A private connection of its own, so the vault's shared proxy is never touched.
class Service {
 public:
  // SECRET_SERVICE_OPEN_SESSION opens the transfer session up front, which storing a value and
  // loading secrets in a search both need.
  Service() {
    Error err;
    service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr,
                                        &err.error);
    if (service_ == nullptr) err.fail("cannot reach the Secret Service");
  }
  ~Service() { g_object_unref(service_); }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  SecretService* get() const { return service_; }

 private:
  SecretService* service_ = nullptr;
};

struct Attributes {
  // The table owns copies of its keys and values, freed with g_free. g_strndup copies exactly
  // value.size() bytes, so a string_view need not end in NUL. A repeated name replaces the earlier
  // value.
  GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  ~Attributes() { g_hash_table_unref(table); }
  void add(const char* name, std::string_view value) {
    g_hash_table_insert(table, g_strdup(name), g_strndup(value.data(), value.size()));
  }
};

// Key "token" and service "mail" give "token.mail".
std::string target_of(std::string_view service, std::string_view key) {
  return std::string(key) + "." + std::string(service);
}

void add_address(Attributes& attributes, std::string_view service, std::string_view key) {
  attributes.add("target", target_of(service, key));
  attributes.add("service", service);
  attributes.add("user", key);
}

void store(const SecretSchema& schema, const Attributes& attributes, const std::string& label,
           std::string_view bytes) {
  Service service;
  SecretValue* value = secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain");
  Error err;
  gboolean ok = secret_service_store_sync(service.get(), &schema, attributes.table, SECRET_COLLECTION_DEFAULT,
                                          label.c_str(), value, nullptr, &err.error);
  secret_value_unref(value);
  if (!ok) err.fail("raw store failed");
}

// Gives nullopt when no secret was loaded for the item, as with a locked item. The length-based
// copy keeps any NUL bytes.
std::optional<std::string> secret_of(SecretItem* item) {
  SecretValue* value = secret_item_get_secret(item);
  if (value == nullptr) return std::nullopt;
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  std::string secret(bytes, length);
  secret_value_unref(value);
  return secret;
}

}  // namespace

// Orders by label, then by the attribute map, then by the secret, where a missing (locked) secret
// sorts before any present one.
bool RawItem::operator<(const RawItem& other) const {
  return std::tie(label, attributes, secret) < std::tie(other.label, other.attributes, other.secret);
}

void PrintTo(const RawItem& item, std::ostream* out) {
  *out << "{label=" << item.label;
  for (const auto& [name, value] : item.attributes) *out << " " << name << "=" << value;
  *out << " secret=" << (item.secret ? "\"" + *item.secret + "\"" : std::string("(locked)")) << "}";
}

std::vector<RawItem> raw_list_items() {
  Service service;
  Attributes none;
  Error err;
  // A null schema and an empty table match every item. SECRET_SEARCH_ALL returns all matches
  // rather than only the first, and no unlock is requested, so only unlocked items get their
  // secrets.
  GList* items = secret_service_search_sync(
      service.get(), nullptr, none.table,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &err.error);
  // An empty keyring gives a null list with no error, so success is judged by the error alone.
  if (err.error != nullptr) err.fail("raw listing failed");
  std::vector<RawItem> listed;
  for (GList* l = items; l != nullptr; l = l->next) {
    SecretItem* item = SECRET_ITEM(l->data);
    RawItem raw;
    gchar* label = secret_item_get_label(item);
    raw.label = label ? label : "";
    g_free(label);
    // The returned table belongs to the caller, hence the unref after its strings are copied.
    GHashTable* attributes = secret_item_get_attributes(item);
    GHashTableIter iter;
    gpointer name;
    gpointer value;
    g_hash_table_iter_init(&iter, attributes);
    while (g_hash_table_iter_next(&iter, &name, &value)) {
      raw.attributes[static_cast<const char*>(name)] = static_cast<const char*>(value);
    }
    g_hash_table_unref(attributes);
    raw.secret = secret_of(item);
    listed.push_back(std::move(raw));
  }
  g_list_free_full(items, g_object_unref);
  // Sorting makes the result independent of the order in which the service lists items.
  std::sort(listed.begin(), listed.end());
  return listed;
}

void raw_store(std::string_view service, std::string_view key, std::string_view bytes) {
  raw_store_attributes(target_of(service, key), service, key, bytes);
}

void raw_store_attributes(std::string_view target, std::string_view service, std::string_view user,
                          std::string_view bytes) {
  Attributes attributes;
  attributes.add("target", target);
  attributes.add("service", service);
  attributes.add("user", user);
  // The target also serves as the item's label.
  store(platform::credential_schema(), attributes, std::string(target), bytes);
}

std::optional<std::string> raw_lookup(std::string_view service, std::string_view key) {
  Service connection;
  Attributes attributes;
  add_address(attributes, service, key);
  Error err;
  GList* items = secret_service_search_sync(
      connection.get(), &platform::credential_schema(), attributes.table,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &err.error);
  if (err.error != nullptr) err.fail("raw lookup failed");
  std::optional<std::string> found;
  if (items != nullptr) {
    // Only the first match is examined. A locked match throws instead of giving nullopt, so a
    // hidden item never passes for an absent one, and the list is freed before the throw.
    if (secret_item_get_locked(SECRET_ITEM(items->data))) {
      g_list_free_full(items, g_object_unref);
      throw std::runtime_error("raw lookup met a locked item");
    }
    found = secret_of(SECRET_ITEM(items->data));
  }
  g_list_free_full(items, g_object_unref);
  return found;
}

void raw_clear(std::string_view service, std::string_view key) {
  Service connection;
  Attributes attributes;
  add_address(attributes, service, key);
  Error err;
  secret_service_clear_sync(connection.get(), &platform::credential_schema(), attributes.table, nullptr, &err.error);
  // Only a set error fails, so clearing an item that does not exist passes.
  if (err.error != nullptr) err.fail("raw clear failed");
}

void raw_store_foreign(std::string_view name, std::string_view secret) {
  Attributes attributes;
  attributes.add("name", name);
  store(kForeignSchema, attributes, "foreign " + std::string(name), secret);
}

void lock_default_keyring_collection() {
  Service service;
  Error err;
  gchar* path = secret_service_read_alias_dbus_path_sync(service.get(), "default", nullptr, &err.error);
  // A null path fails, with "no error given" when libsecret set no error.
  if (path == nullptr) err.fail("no default collection");
  const gchar* paths[] = {path, nullptr};
  gchar** locked = nullptr;
  gint count = secret_service_lock_dbus_paths_sync(service.get(), paths, nullptr, &locked, &err.error);
  g_strfreev(locked);
  g_free(path);
  // Anything but one locked object means the default collection did not lock.
  if (count != 1) err.fail("the default collection did not lock");
}

}  // namespace corvane::test
