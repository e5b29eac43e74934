/*
 * Hands each web window a profile that serves the application scheme and cancels every download.
 * In acceptance mode each label gets its own off-the-record profile, cached by label. Otherwise
 * one named, persistent profile is created on first use and shared by every later call.
 */
#include "shell/profiles.hpp"

#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "webui/app_origin.hpp"
#include "shell/scheme_handler.hpp"

namespace corvane::shell {

ProfileProvider::ProfileProvider(std::filesystem::path data_dir, std::optional<std::filesystem::path> acceptance_dir,
                                 QObject* parent)
    : QObject(parent),
      data_dir_(std::move(data_dir)),
      acceptance_dir_(std::move(acceptance_dir)),
      scheme_handler_(new AssetSchemeHandler(this)) {}

// One AssetSchemeHandler, owned by the provider, serves the scheme for every profile it prepares.
QWebEngineProfile* ProfileProvider::prepare(QWebEngineProfile* profile) {
  profile->installUrlSchemeHandler(QByteArray(navigation::kAppScheme.data(), navigation::kAppScheme.size()),
                                   scheme_handler_);
  connect(profile, &QWebEngineProfile::downloadRequested, profile,
          [](QWebEngineDownloadRequest* download) { download->cancel(); });
  return profile;
}

QWebEngineProfile* ProfileProvider::profile_for(const std::string& label) {
  if (acceptance_dir_) {
    if (auto it = isolated_.find(label); it != isolated_.end()) return it->second;
    std::error_code ignored;
    // A failure here is ignored, and the profile still comes back. For example, label "main" gives
    // <acceptance dir>/webview/main.
    std::filesystem::create_directories(*acceptance_dir_ / "webview" / label, ignored);
    auto* profile = prepare(new QWebEngineProfile(this));  // no storage name: off the record
    isolated_.emplace(label, profile);
    return profile;
  }
  // The shared profile is built lazily on the first call, so its storage and cache paths are set
  // before any page uses it.
  if (!shared_) {
    const auto root = data_dir_ / "webview";
    shared_ = prepare(new QWebEngineProfile(QStringLiteral("Corvane"), this));
    shared_->setPersistentStoragePath(QString::fromStdString((root / "storage").string()));
    shared_->setCachePath(QString::fromStdString((root / "cache").string()));
  }
  return shared_;
}

}  // namespace corvane::shell
