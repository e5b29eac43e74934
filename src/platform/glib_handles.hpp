/*
 * The unique_ptr deleters pair each GLib allocation with its own release function, and GErrorSlot
 * owns a GError out-parameter. Objects, tables, variants, strings and string arrays are therefore
 * released on whatever path leaves the scope.
 */
#pragma once
// Owning handles for the GLib objects the keyring layer uses, so every path
// (early returns included) releases them.
#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace corvane::platform {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// g_strfreev frees each string and then the array itself.
struct GStrvFree {
  void operator()(gchar** strv) const { g_strfreev(strv); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

// A GError out-parameter that frees what it receives.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() { g_clear_error(&error_); }
  GError** out() {
    // GLib requires the GError pointer to be null before a call fills it, so reusing a slot for a
    // second call drops the first error here.
    g_clear_error(&error_);
    return &error_;
  }
  const GError* get() const { return error_; }
  explicit operator bool() const { return error_ != nullptr; }
  // A slot with no error, or with an error that has no text, gives "unknown error".
  std::string message() const { return error_ && error_->message ? error_->message : "unknown error"; }

 private:
  GError* error_ = nullptr;
};

}  // namespace corvane::platform
