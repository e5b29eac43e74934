/*
 * Installs, once per process, a GLib structured-log writer that forwards each record's level,
 * domain and message to a stored sink. route_glib_log stores the sink before installing
 * write_to_sink, which reads that sink on every record.
 */
#include "platform/glib_log.hpp"

#include <glib.h>

#include <cstring>
#include <mutex>

namespace corvane::platform {
namespace {

GlibLogSink& installed_sink() {
  static GlibLogSink sink;
  return sink;
}

GlibLogLevel level_of(GLogLevelFlags flags) {
  // The most severe level flag wins, so a record flagged both critical and fatal maps to Critical.
  if (flags & G_LOG_LEVEL_ERROR) return GlibLogLevel::Error;
  if (flags & G_LOG_LEVEL_CRITICAL) return GlibLogLevel::Critical;
  if (flags & G_LOG_LEVEL_WARNING) return GlibLogLevel::Warning;
  if (flags & G_LOG_LEVEL_MESSAGE) return GlibLogLevel::Message;
  if (flags & G_LOG_LEVEL_INFO) return GlibLogLevel::Info;
  return GlibLogLevel::Debug;
}

std::string_view field_text(const GLogField& field) {
  if (field.value == nullptr) return {};
  // A negative length marks a NUL-terminated value.
  if (field.length < 0) return static_cast<const char*>(field.value);
  return {static_cast<const char*>(field.value), static_cast<size_t>(field.length)};
}

GLogWriterOutput write_to_sink(GLogLevelFlags flags, const GLogField* fields, gsize count, gpointer) {
  // Debug messages are dropped unless G_MESSAGES_DEBUG asks for them, as GLib does.
  if ((flags & G_LOG_LEVEL_DEBUG) && g_log_writer_default_would_drop(flags, nullptr)) return G_LOG_WRITER_HANDLED;
  // A record without a GLIB_DOMAIN field is reported under "glib".
  std::string_view domain = "glib";
  std::string_view message;
  for (gsize i = 0; i < count; ++i) {
    if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0) domain = field_text(fields[i]);
    if (std::strcmp(fields[i].key, "MESSAGE") == 0) message = field_text(fields[i]);
  }
  const GlibLogSink& sink = installed_sink();
  if (sink) sink(level_of(flags), domain, message);
  // Answering handled even when there is no sink keeps GLib from writing the record itself.
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

bool route_glib_log(GlibLogSink sink) {
  static std::once_flag once;
  bool installed = false;
  std::call_once(once, [&] {
    installed_sink() = std::move(sink);
    g_log_set_writer_func(write_to_sink, nullptr, nullptr);
    installed = true;
  });
  // A sink passed to any later call is discarded, and that call answers false.
  return installed;
}

}  // namespace corvane::platform
