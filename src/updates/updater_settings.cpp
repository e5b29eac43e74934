#include "updates/updater_settings.hpp"

#include <memory>

#include "net/https_client.hpp"

#ifndef CORVANE_UPDATE_ORIGIN
#error "CORVANE_UPDATE_ORIGIN is set by cmake/update_service.cmake"
#endif
#ifndef CORVANE_PACKAGE_KIND_DEB
#error "CORVANE_PACKAGE_KIND_DEB is set by cmake/update_service.cmake"
#endif

namespace corvane::updates {
namespace {

// A minisign public-key file in Base64 (152 characters). Whoever publishes releases
// replaces it with the key they sign with; its secret half is kept off the repository.
constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IEJERTRDNEI0NDQwRTIzMEMKUldRTUl3NUV0TVRrdmJxZThYKzhVYTdsZG5D"
    "VG8zNEdTU0FGV2JDRGJ4TkdTZjUrbU9xK3lyZVUK";

}  // namespace

std::string_view built_in_update_origin() { return CORVANE_UPDATE_ORIGIN; }

std::string built_in_update_endpoint() { return std::string(built_in_update_origin()) + std::string(kUpdateEndpointPath); }

std::string_view built_in_update_key() { return kUpdatePublicKey; }

UpdaterSettings built_in_updater_settings() {
  return UpdaterSettings{std::string(built_in_update_origin()), std::string(kUpdatePublicKey),
                         CORVANE_PACKAGE_KIND_DEB ? PackageMarker::Deb : PackageMarker::None,
                         std::filesystem::path(net::kSystemCaBundle)};
}

void register_updater_settings(StateStore& store, UpdaterSettings settings) {
  store.manage(std::make_shared<UpdaterSettings>(std::move(settings)));
}

const UpdaterSettings& updater_settings(const AppHandle& app) { return app->state().require<UpdaterSettings>(); }

}  // namespace corvane::updates
