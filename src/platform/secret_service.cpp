#include "platform/secret_service.hpp"

#include <gio/gio.h>
// Alias reads and unlocking by D-Bus path sit behind this switch.
#define SECRET_API_SUBJECT_TO_CHANGE 1
#include <libsecret/secret.h>

#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#include "platform/credential_schema.hpp"
#include "platform/glib_handles.hpp"

namespace corvane::platform {

const SecretSchema& credential_schema() {
  static const SecretSchema schema = {
      kCredentialSchema.data(),
      SECRET_SCHEMA_NONE,
      {{"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return schema;
}

namespace {

// Serialises every libsecret call of the process.
std::mutex& keyring_mutex() {
  static std::mutex mutex;
  return mutex;
}

// One failed attempt; `stale` marks the failures after which a fresh
// connection to the service may succeed (the daemon was restarted).
struct Failure {
  std::string message;
  bool stale = false;
};
template <class T>
using Attempt = std::expected<T, Failure>;

bool is_stale_connection(const GError* error) {
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER)) {
    return true;
  }
  if (g_dbus_error_is_remote_error(error)) {
    GCharPtr name(g_dbus_error_get_remote_error(error));
    if (name && std::strcmp(name.get(), "org.freedesktop.Secret.Error.NoSession") == 0) return true;
  }
  // libsecret strips the remote name from some errors; the name stays in the text.
  return error != nullptr && error->message != nullptr &&
         std::strstr(error->message, "org.freedesktop.Secret.Error.NoSession") != nullptr;
}

Failure failure_from(const GErrorSlot& error) { return Failure{error.message(), is_stale_connection(error.get())}; }

Failure locked_failure() { return Failure{std::string(kKeyringLockedText), false}; }

// The items a search returned; owns the list and its references.
class ItemList {
 public:
  explicit ItemList(GList* items = nullptr) : items_(items) {}
  ItemList(ItemList&& other) noexcept : items_(std::exchange(other.items_, nullptr)) {}
  ItemList& operator=(ItemList&& other) noexcept {
    std::swap(items_, other.items_);
    return *this;
  }
  ~ItemList() { g_list_free_full(items_, g_object_unref); }
  GList* get() const { return items_; }
  bool empty() const { return items_ == nullptr; }
  bool any_locked() const {
    for (GList* l = items_; l != nullptr; l = l->next) {
      if (secret_item_get_locked(SECRET_ITEM(l->data))) return true;
    }
    return false;
  }

 private:
  GList* items_;
};

GHashTablePtr attribute_table() { return GHashTablePtr(g_hash_table_new(g_str_hash, g_str_equal)); }

GHashTablePtr attribute_table(const CredentialAttributes& attributes) {
  GHashTablePtr table = attribute_table();
  g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(attributes.target.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(attributes.service.c_str()));
  g_hash_table_insert(table.get(), const_cast<char*>("user"), const_cast<char*>(attributes.user.c_str()));
  return table;
}

Attempt<ItemList> search(SecretService* service, GHashTable* attributes, bool load_secrets) {
  GErrorSlot error;
  int flags = SECRET_SEARCH_ALL;
  if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  GList* items = secret_service_search_sync(service, &credential_schema(), attributes,
                                            static_cast<SecretSearchFlags>(flags), nullptr, error.out());
  if (error) {
    g_list_free_full(items, g_object_unref);
    return std::unexpected(failure_from(error));
  }
  return ItemList(items);
}

// The D-Bus path of the default collection, or nothing when no collection has the alias.
Attempt<std::optional<std::string>> default_collection_path(SecretService* service) {
  GErrorSlot error;
  GCharPtr path(secret_service_read_alias_dbus_path_sync(service, "default", nullptr, error.out()));
  if (error) return std::unexpected(failure_from(error));
  if (!path || std::strcmp(path.get(), "/") == 0) return std::optional<std::string>();
  return std::optional<std::string>(path.get());
}

// The collection's Locked property read afresh from the daemon: a proxy's
// cached property could still say "unlocked" after the daemon locked it.
Attempt<bool> collection_locked(SecretService* service, const std::string& path) {
  GDBusProxy* proxy = G_DBUS_PROXY(service);
  GErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_sync(
      g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), path.c_str(),
      "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
  if (!reply) return std::unexpected(failure_from(error));
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  GVariantPtr value(boxed);
  if (!g_variant_is_of_type(value.get(), G_VARIANT_TYPE_BOOLEAN)) {
    return std::unexpected(Failure{"the default collection reported no lock state", false});
  }
  return g_variant_get_boolean(value.get()) != FALSE;
}

// The default collection's path when it exists and is locked.
Attempt<std::optional<std::string>> locked_default_collection(SecretService* service) {
  auto path = default_collection_path(service);
  if (!path) return std::unexpected(path.error());
  if (!*path) return std::optional<std::string>();
  auto locked = collection_locked(service, **path);
  if (!locked) return std::unexpected(locked.error());
  return *locked ? *path : std::optional<std::string>();
}

// Asks the Secret Service once to unlock these objects. On a desktop this
// shows the keyring prompt; headless the prompt is dismissed at once.
Attempt<void> request_unlock(SecretService* service, const std::vector<std::string>& paths) {
  std::vector<const gchar*> raw;
  for (const auto& p : paths) raw.push_back(p.c_str());
  raw.push_back(nullptr);
  GErrorSlot error;
  gchar** unlocked = nullptr;
  secret_service_unlock_dbus_paths_sync(service, raw.data(), nullptr, &unlocked, error.out());
  g_strfreev(unlocked);
  if (error) return std::unexpected(failure_from(error));
  return {};
}

// Why a search result cannot be trusted yet: the paths that stay locked.
// A found item that is locked hides its secret; nothing found in a locked
// default collection may mean its items are hidden.
Attempt<std::vector<std::string>> locked_paths(SecretService* service, const ItemList& items) {
  std::vector<std::string> paths;
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    if (secret_item_get_locked(SECRET_ITEM(l->data))) {
      paths.emplace_back(g_dbus_proxy_get_object_path(G_DBUS_PROXY(l->data)));
    }
  }
  if (paths.empty() && !items.empty()) return paths;
  auto collection = locked_default_collection(service);
  if (!collection) return std::unexpected(collection.error());
  if (*collection) paths.push_back(**collection);
  return paths;
}

// A search whose answer is complete, or an error. When `still_locked` names
// anything in the first answer: one unlock request for it, and one search more,
// in which anything still locked is the error.
template <class Search, class StillLocked>
std::invoke_result_t<Search> search_unlocking(SecretService* service, Search search, StillLocked still_locked) {
  auto found = search();
  if (!found) return std::unexpected(found.error());
  auto locked = still_locked(*found);
  if (!locked) return std::unexpected(locked.error());
  if (locked->empty()) return found;

  if (auto unlocked = request_unlock(service, *locked); !unlocked) return std::unexpected(unlocked.error());
  found = search();
  if (!found) return std::unexpected(found.error());
  locked = still_locked(*found);
  if (!locked) return std::unexpected(locked.error());
  if (!locked->empty()) return std::unexpected(locked_failure());
  return found;
}

// A search whose answer is complete: unlocked items, or an error.
Attempt<ItemList> search_unlocked(SecretService* service, GHashTable* attributes, bool load_secrets) {
  return search_unlocking(
      service, [&] { return search(service, attributes, load_secrets); },
      [&](const ItemList& items) { return locked_paths(service, items); });
}

std::string value_text(SecretValue* value) {
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  return std::string(bytes ? bytes : "", bytes ? length : 0);
}

std::optional<std::string> secret_bytes(SecretItem* item) {
  SecretValue* value = secret_item_get_secret(item);
  if (value == nullptr) return std::nullopt;
  std::string secret = value_text(value);
  secret_value_unref(value);
  return secret;
}

// Runs one operation against the shared service proxy. A failure that shows
// a stale proxy or transfer session (the daemon was restarted under us)
// drops the proxy and tries once more on a fresh one.
template <class T, class Operation>
KeyringResult<T> with_service(Operation&& operation) {
  std::lock_guard lock(keyring_mutex());
  for (int round = 0;; ++round) {
    Attempt<T> result = [&]() -> Attempt<T> {
      GErrorSlot error;
      GObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
      if (!service) return std::unexpected(failure_from(error));
      return operation(service.get());
    }();
    if (result) {
      if constexpr (std::is_void_v<T>) {
        return {};
      } else {
        return std::move(*result);
      }
    }
    if (result.error().stale && round == 0) {
      secret_service_disconnect();
      continue;
    }
    return std::unexpected(std::move(result.error().message));
  }
}

Attempt<void> delete_items(const ItemList& items) {
  for (GList* l = items.get(); l != nullptr; l = l->next) {
    GErrorSlot error;
    if (!secret_item_delete_sync(SECRET_ITEM(l->data), nullptr, error.out())) {
      return std::unexpected(failure_from(error));
    }
  }
  return {};
}

}  // namespace

KeyringResult<std::optional<std::string>> keyring_lookup(const CredentialAttributes& attributes) {
  return with_service<std::optional<std::string>>([&](SecretService* service) -> Attempt<std::optional<std::string>> {
    GHashTablePtr table = attribute_table(attributes);
    auto items = search_unlocked(service, table.get(), true);
    if (!items) return std::unexpected(items.error());
    if (items->empty()) return std::optional<std::string>();
    auto secret = secret_bytes(SECRET_ITEM(items->get()->data));
    if (!secret) return std::unexpected(Failure{"the item's secret could not be read", false});
    return secret;
  });
}

KeyringResult<void> keyring_store(const CredentialAttributes& attributes, std::string_view secret) {
  return with_service<void>([&](SecretService* service) -> Attempt<void> {
    GHashTablePtr table = attribute_table(attributes);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GErrorSlot error;
    gboolean stored = secret_service_store_sync(service, &credential_schema(), table.get(), SECRET_COLLECTION_DEFAULT,
                                                attributes.target.c_str(), value, nullptr, error.out());
    secret_value_unref(value);
    if (!stored) {
      if (!error) return std::unexpected(Failure{"the item could not be stored", false});
      return std::unexpected(failure_from(error));
    }
    return {};
  });
}

KeyringResult<void> keyring_clear(const CredentialAttributes& attributes) {
  return with_service<void>([&](SecretService* service) -> Attempt<void> {
    GHashTablePtr table = attribute_table(attributes);
    auto items = search_unlocked(service, table.get(), false);
    if (!items) return std::unexpected(items.error());
    return delete_items(*items);
  });
}

KeyringResult<void> keyring_clear_target(std::string_view target) {
  const std::string target_text(target);
  return with_service<void>([&](SecretService* service) -> Attempt<void> {
    GHashTablePtr table = attribute_table();
    g_hash_table_insert(table.get(), const_cast<char*>("target"), const_cast<char*>(target_text.c_str()));
    auto items = search_unlocked(service, table.get(), false);
    if (!items) return std::unexpected(items.error());
    return delete_items(*items);
  });
}

namespace {

// The paths of the items of our schema matching the table, split by lock state,
// from one search call: a listing makes no item object (each costs the daemon a
// property read and the bus two match rules).
struct FoundPaths {
  GStrvPtr unlocked;
  GStrvPtr locked;
};

Attempt<FoundPaths> search_paths(SecretService* service, GHashTable* attributes) {
  GErrorSlot error;
  gchar** unlocked = nullptr;
  gchar** locked = nullptr;
  const gboolean found = secret_service_search_for_dbus_paths_sync(service, &credential_schema(), attributes, nullptr,
                                                                   &unlocked, &locked, error.out());
  FoundPaths paths{GStrvPtr(unlocked), GStrvPtr(locked)};
  if (!found || error) {
    if (!error) return std::unexpected(Failure{"the keyring could not be searched", false});
    return std::unexpected(failure_from(error));
  }
  return paths;
}

// What stays locked for a listing: the locked items, and the default collection
// when it is locked (its items may be hidden rather than listed locked).
Attempt<std::vector<std::string>> locked_for_listing(SecretService* service, const FoundPaths& found) {
  std::vector<std::string> paths;
  for (gchar** p = found.locked.get(); p != nullptr && *p != nullptr; ++p) paths.emplace_back(*p);
  auto collection = locked_default_collection(service);
  if (!collection) return std::unexpected(collection.error());
  if (*collection) paths.push_back(**collection);
  return paths;
}

// An item's `target` attribute, read straight from the daemon; nothing when the
// item has none (not one of ours after all).
Attempt<std::optional<std::string>> item_target(SecretService* service, const char* path) {
  GDBusProxy* proxy = G_DBUS_PROXY(service);
  GErrorSlot error;
  GVariantPtr reply(g_dbus_connection_call_sync(
      g_dbus_proxy_get_connection(proxy), g_dbus_proxy_get_name(proxy), path, "org.freedesktop.DBus.Properties",
      "Get", g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error.out()));
  if (!reply) return std::unexpected(failure_from(error));
  GVariant* boxed = nullptr;
  g_variant_get(reply.get(), "(v)", &boxed);
  GVariantPtr attributes(boxed);
  if (!g_variant_is_of_type(attributes.get(), G_VARIANT_TYPE("a{ss}"))) {
    return std::unexpected(Failure{"the keyring reported an item without attributes", false});
  }
  const gchar* target = nullptr;
  if (!g_variant_lookup(attributes.get(), "target", "&s", &target)) return std::optional<std::string>();
  return std::optional<std::string>(target);
}

// Every item of our schema matching the table, unlocked, with its target and
// secret: one search, one batched secret read, one attribute read per item.
KeyringResult<std::vector<KeyringCredential>> list_matching(GHashTable* attributes) {
  return with_service<std::vector<KeyringCredential>>(
      [&](SecretService* service) -> Attempt<std::vector<KeyringCredential>> {
        auto found = search_unlocking(
            service, [&] { return search_paths(service, attributes); },
            [&](const FoundPaths& paths) { return locked_for_listing(service, paths); });
        if (!found) return std::unexpected(found.error());
        std::vector<KeyringCredential> listed;
        const gchar** paths = const_cast<const gchar**>(found->unlocked.get());
        if (paths == nullptr || *paths == nullptr) return listed;
        GErrorSlot error;
        GHashTablePtr secrets(secret_service_get_secrets_for_dbus_paths_sync(service, paths, nullptr, error.out()));
        if (!secrets) {
          if (!error) return std::unexpected(Failure{"the items' secrets could not be read", false});
          return std::unexpected(failure_from(error));
        }
        for (const gchar** p = paths; *p != nullptr; ++p) {
          auto target = item_target(service, *p);
          if (!target) return std::unexpected(target.error());
          if (!*target) continue;
          std::optional<std::string> secret;
          if (auto* value = static_cast<SecretValue*>(g_hash_table_lookup(secrets.get(), *p))) secret = value_text(value);
          listed.push_back(KeyringCredential{std::move(**target), std::move(secret)});
        }
        return listed;
      });
}

}  // namespace

KeyringResult<std::vector<KeyringCredential>> keyring_list() {
  GHashTablePtr table = attribute_table();
  return list_matching(table.get());
}

KeyringResult<std::vector<KeyringCredential>> keyring_list_service(std::string_view service) {
  const std::string service_text(service);
  GHashTablePtr table = attribute_table();
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service_text.c_str()));
  return list_matching(table.get());
}

}  // namespace corvane::platform
