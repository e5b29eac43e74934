/*
 * Builds the program's fixed configuration. It parses the version from kVersion, defines one main
 * window, sets the deep-link and updater JSON, draws the default icon and derives permissions from
 * the command table. The development server address is normalised through the URL parser. The
 * thread variant runs the same build on a new pthread and joins it before returning. A ThreadJob
 * on the caller's stack carries the context or the exception text back, and any thrown
 * std::exception becomes the error string.
 */
#include "webui/app_context.hpp"

#include <pthread.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "app/fatal_stop.hpp"
#include "corvane/version.hpp"
#include "updates/updater_settings.hpp"
#include "url/url.hpp"

namespace corvane::context {
namespace {

// 8 * 1024 * 1024 bytes is the 8 MiB named in the fatal message below.
constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Exactly three dot-separated unsigned numbers are accepted. "1.2.3" gives {1, 2, 3}, while "1.2"
// and "1.2.3-rc" throw, the latter because text is left over.
SemanticVersion parse_version(std::string_view text) {
  SemanticVersion version;
  unsigned* parts[] = {&version.major, &version.minor, &version.patch};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    const auto result = std::from_chars(at, end, *parts[i]);
    if (result.ec != std::errc()) throw std::runtime_error("invalid version " + std::string(text));
    at = result.ptr;
    if (i < 2) {
      if (at == end || *at != '.') throw std::runtime_error("invalid version " + std::string(text));
      ++at;
    }
  }
  if (at != end) throw std::runtime_error("invalid version " + std::string(text));
  return version;
}

// The product mark at 32 by 32: a ring open to the right on the dark ground.
WindowIcon make_default_window_icon() {
  WindowIcon pixels{};
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const double dx = x - 15.5;
      const double dy = y - 15.5;
      const double radius = std::hypot(dx, dy);
      const double angle = std::atan2(dy, dx) * 180.0 / 3.14159265358979;
      // The ring spans radii 8.5 to 12.5 around the centre (15.5, 15.5), except where the angle
      // lies within ±40°. For example, (5, 15) has radius ≈10.5 and angle ≈177°, so it is ring and
      // gets colour (109, 170, 220). (25, 15) has angle ≈-3°, so it gets the background.
      const bool ring = radius >= 8.5 && radius <= 12.5 && !(angle > -40 && angle < 40);
      std::uint8_t* p = &pixels[static_cast<std::size_t>((y * kIconSize + x) * 4)];
      if (ring) {
        p[0] = static_cast<std::uint8_t>(64 + 3 * y);
        p[1] = static_cast<std::uint8_t>(200 - 2 * y);
        p[2] = 220;
      } else {
        p[0] = 8;
        p[1] = 9;
        p[2] = 15;
      }
      p[3] = 255;
    }
  }
  return pixels;
}

WindowConfig main_window() {
  WindowConfig window;
  window.label = "main";
  window.url = "index.html";
  window.title = "Corvane";
  window.width = 1320;
  window.height = 840;
  window.min_width = 1040;
  window.min_height = 680;
  return window;
}

// Only the context thread writes result and error until pthread_join returns. After that, the
// caller reads them.
struct ThreadJob {
  const assets::AssetTable* assets;
  bool inject_failure;
  std::optional<AppContext> result;
  std::string error;
};

void* context_thread_main(void* raw) {
  auto* job = static_cast<ThreadJob*>(raw);
  try {
    if (job->inject_failure) throw std::runtime_error("injected context failure");
    job->result = build_app_context(*job->assets);
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

}  // namespace

// The context keeps a pointer to assets, so the table must outlive it.
AppContext build_app_context(const assets::AssetTable& assets) {
  AppContext context{
      .identifier = kAppIdentifier,
      .package = {.name = "Corvane",
                  .version = parse_version(kVersion),
                  .authors = "",
                  .description = "Corvane desktop — trusted host over the research core",
                  .package_name = "corvane-qt"},
      .windows = {main_window()},
      .dev_server_url = "",
      .deep_link_settings = {{"desktop", {{"schemes", {"corvane"}}}}},
      .updater_settings = {{"endpoints", {updates::built_in_update_endpoint()}},
                           {"pubkey", std::string(updates::built_in_update_key())}},
      .default_window_icon = make_default_window_icon(),
      .permissions = commands::PermissionAuthority::from_command_table(),
      .assets = &assets,
  };
  // The address is run through the parser so that href holds the serialised form, and a parse
  // failure aborts the build.
  const auto dev_server = url::parse("http://localhost:1420/");
  if (!dev_server) throw std::runtime_error("invalid development server address");
  context.dev_server_url = dev_server->href();
  return context;
}

std::expected<AppContext, std::string> build_app_context_on_context_thread(const assets::AssetTable& assets,
                                                                           bool inject_failure) {
  ThreadJob job{&assets, inject_failure, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  // pthread_create returns an error number rather than setting errno, which is why strerror is
  // given created.
  const int created = pthread_create(&thread, &attributes, &context_thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) fatal_stop("unable to create thread with 8MiB stack: " + std::string(std::strerror(created)));
  pthread_setname_np(thread, "app-context");
  // Joining before returning keeps job, which lives on this stack, valid for the whole run of the
  // thread.
  pthread_join(thread, nullptr);
  // An empty result means the build threw, and the caught text is returned as the error.
  if (!job.result) return std::unexpected(job.error);
  return std::move(*job.result);
}

}  // namespace corvane::context
