/*
 * Asks the session bus's FileManager1 service to show one item and sorts the outcome into shown,
 * timed out or absent, with any other failure returned as text. file_uri_of turns a path into the
 * URI that file_manager_show_items sends. The helpers classify the GError that a failed call
 * leaves behind.
 */
#include "platform/file_manager.hpp"

#include <gio/gio.h>

#include <string>

#include "platform/glib_handles.hpp"

namespace corvane::platform {
namespace {

constexpr const char* kBusName = "org.freedesktop.FileManager1";
constexpr const char* kObjectPath = "/org/freedesktop/FileManager1";

// A missing or unowned bus name means no file manager is running, which counts as absent rather
// than as an error.
bool name_absent(const GError* error) {
  if (!g_dbus_error_is_remote_error(error)) return false;
  GCharPtr remote(g_dbus_error_get_remote_error(error));
  const std::string name = remote ? remote.get() : "";
  return name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

bool timed_out(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT);
}

}  // namespace

std::expected<std::string, std::string> file_uri_of(const std::filesystem::path& path) {
  GErrorSlot error;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, error.out()));
  if (!uri) return std::unexpected(error.message());
  return std::string(uri.get());
}

std::expected<ShowItemsOutcome, std::string> file_manager_show_items(std::string_view uri,
                                                                     std::chrono::milliseconds limit) {
  GErrorSlot error;
  // Without a session bus nobody can answer for a file manager.
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  // The bus error is dropped here: any failure to reach the session bus reads as absent.
  if (!bus) return ShowItemsOutcome::Absent;

  const std::string item(uri);
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&items, "s", item.c_str());
  // The call consumes this floating argument tuple, which carries the one-URI array and an empty
  // second string.
  GVariant* arguments = g_variant_new("(ass)", &items, "");
  const int timeout_ms = static_cast<int>(limit.count());
  GVariantPtr reply(g_dbus_connection_call_sync(bus.get(), kBusName, kObjectPath, kBusName, "ShowItems", arguments,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, error.out()));
  if (reply) return ShowItemsOutcome::Shown;
  if (name_absent(error.get())) return ShowItemsOutcome::Absent;
  if (timed_out(error.get())) return ShowItemsOutcome::TimedOut;
  // Removing the D-Bus name prefix of the remote error leaves only the service's own message as
  // the error text.
  g_dbus_error_strip_remote_error(const_cast<GError*>(error.get()));
  return std::unexpected(error.message());
}

}  // namespace corvane::platform
