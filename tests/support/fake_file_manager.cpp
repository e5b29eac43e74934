/*
 * Serves a fake org.freedesktop.FileManager1 object on its own session-bus connection, driven by a
 * private GLib main context on a dedicated thread. The constructor starts serve on that thread and
 * blocks on the condition variable until serve reports ready, either with an error or running. On
 * an error it joins the thread and throws. on_method_call runs inside that loop: it records each
 * ShowItems call's URIs under the mutex, then either replies at once or holds the invocation
 * unanswered. The destructor queues a quit onto the context and joins; serve then drops held
 * invocations and the connection before the loop and context are freed.
 */
#include "support/fake_file_manager.hpp"

#include <stdexcept>

namespace corvane::test {
namespace {

// One interface with one method, ShowItems(as URIs, s StartupId); node->interfaces[0] in serve
// refers to this interface.
constexpr const char* kIntrospection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
    "<arg type='s' name='StartupId' direction='in'/></method>"
    "</interface></node>";

}  // namespace

FakeFileManager::FakeFileManager(bool answer) : answer_(answer) {
  context_ = g_main_context_new();
  loop_ = g_main_loop_new(context_, FALSE);
  // serve gets a local error string, and passes its final value to the constructor through
  // start_error_.
  thread_ = std::thread([this] {
    std::string error;
    serve(error);
  });
  std::unique_lock lock(mutex_);
  // Blocks until serve sets ready_, on success and on failure alike, so start_error_ is final when
  // it is read.
  changed_.wait(lock, [this] { return ready_; });
  // On failure serve skips the loop and returns by itself, so the join below finishes.
  if (!start_error_.empty()) {
    lock.unlock();
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    throw std::runtime_error("fake file manager: " + start_error_);
  }
}

// Runs on the fake's thread: a private connection to the session bus, the object,
// the name, then the loop until destruction.
void FakeFileManager::serve(std::string& error) {
  // With context_ as this thread's default, the connection's callbacks, on_method_call among them,
  // are dispatched by loop_ on this thread.
  g_main_context_push_thread_default(context_);
  GError* failure = nullptr;
  // A connection opened from the address instead of the shared session-bus singleton belongs to
  // this thread alone, and is closed when the fake ends.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (address) {
    // Authenticates as a client and registers with the bus as a message-bus connection, so names
    // can be requested on it.
    connection_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &failure);
    g_free(address);
  }
  guint registration = 0;
  if (connection_) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, &failure);
    if (node) {
      // Only method calls are handled; there are no properties to get or set.
      static const GDBusInterfaceVTable vtable = {&FakeFileManager::on_method_call, nullptr, nullptr, {}};
      registration = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                       node->interfaces[0], &vtable, this, nullptr, &failure);
      g_dbus_node_info_unref(node);
    }
  }
  // The name is requested only after the object is exported, so a caller never reaches the name
  // before the object exists.
  if (registration != 0) {
    // Flag 4: do not queue; reply 1: primary owner.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, &failure);
    if (reply) {
      guint32 code = 0;
      g_variant_get(reply, "(u)", &code);
      g_variant_unref(reply);
      // Any reply other than primary owner means another connection holds the name, and the fake
      // must not serve.
      if (code != 1) error = "the name org.freedesktop.FileManager1 is taken";
    }
  }
  // A GError from any step becomes the start error; the fallback message covers a failed export
  // that left no GError.
  if (failure) {
    error = failure->message;
    g_error_free(failure);
  } else if (registration == 0 && error.empty()) {
    error = "could not export the object";
  }
  {
    // start_error_ and ready_ are set together under the mutex, then the waiting constructor is
    // woken.
    std::lock_guard lock(mutex_);
    start_error_ = error;
    ready_ = true;
  }
  changed_.notify_all();
  // The loop runs only after a clean start, and returns when the destructor's queued quit is
  // dispatched.
  if (error.empty()) g_main_loop_run(loop_);

  // Invocations withheld by on_method_call each hold an extra reference, released here on the only
  // thread that touches held_.
  for (auto* invocation : held_) g_object_unref(invocation);
  held_.clear();
  if (connection_) {
    // Unregisters the object and closes the connection; the bus drops the name once the connection
    // closes.
    if (registration != 0) g_dbus_connection_unregister_object(connection_, registration);
    g_dbus_connection_close_sync(connection_, nullptr, nullptr);
    g_object_unref(connection_);
    connection_ = nullptr;
  }
  // Balances the push at the top of serve.
  g_main_context_pop_thread_default(context_);
}

FakeFileManager::~FakeFileManager() {
  // Through the context, so a quit sent before the loop runs is not lost.
  g_main_context_invoke(
      context_,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_);
  // The join waits until serve has finished its cleanup; only then can the loop and context be
  // released.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

void FakeFileManager::on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
  // self is the `this` passed to g_dbus_connection_register_object.
  auto& fake = *static_cast<FakeFileManager*>(self);
  if (std::string(method) != "ShowItems") {
    // Any method other than ShowItems gets an UnknownMethod error, and no call is recorded for it.
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    return;
  }
  std::vector<std::string> uris;
  GVariantIter* iter = nullptr;
  const gchar* startup_id = nullptr;
  // "&s" borrows the startup id from parameters without copying; the array iterator is allocated
  // and must be freed.
  g_variant_get(parameters, "(as&s)", &iter, &startup_id);
  const gchar* uri = nullptr;
  while (g_variant_iter_next(iter, "&s", &uri)) uris.emplace_back(uri);
  g_variant_iter_free(iter);
  {
    std::lock_guard lock(fake.mutex_);
    // The call is recorded before any reply, so wait_for_calls sees it even when the reply is
    // withheld.
    fake.calls_.push_back(std::move(uris));
  }
  fake.changed_.notify_all();
  if (fake.answer_) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else {
    // With answer_ false, the extra reference keeps the invocation alive and unanswered, so the
    // caller waits until its own time-out.
    fake.held_.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
  }
}

std::vector<std::vector<std::string>> FakeFileManager::calls() const {
  std::lock_guard lock(mutex_);
  // Returns a copy under the lock, so the list can be read while the fake's thread keeps
  // appending.
  return calls_;
}

std::vector<std::vector<std::string>> FakeFileManager::wait_for_calls(std::size_t count,
                                                                      std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  // When the limit passes, whatever has arrived is returned, which may be fewer than count; the
  // caller checks the size.
  changed_.wait_for(lock, limit, [&] { return calls_.size() >= count; });
  return calls_;
}

}  // namespace corvane::test
