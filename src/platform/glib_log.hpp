#pragma once
// Routes every message of GLib and the libraries on it (GIO, libsecret) to a
// sink of the caller's choosing instead of standard error. GLib allows one
// writer per process; the first route wins and later calls change nothing.
#include <functional>
#include <string_view>

namespace corvane::platform {

enum class GlibLogLevel { Error, Critical, Warning, Message, Info, Debug };

using GlibLogSink = std::function<void(GlibLogLevel level, std::string_view domain, std::string_view message)>;

// Answers whether this call installed the writer.
bool route_glib_log(GlibLogSink sink);

}  // namespace corvane::platform
