#pragma once
// Web-view profiles. Normally every window shares one named persistent profile
// kept under <data dir>/webview, so local storage survives a restart and
// installations never mix; Qt's default profile is never used. In acceptance
// mode every window the shell creates gets its own off-the-record profile and a
// declared directory <acceptance data dir>/webview/<label>.
#include <QObject>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

class QWebEngineProfile;

namespace corvane::shell {

class AssetSchemeHandler;

class ProfileProvider : public QObject {
  Q_OBJECT
 public:
  ProfileProvider(std::filesystem::path data_dir, std::optional<std::filesystem::path> acceptance_dir, QObject* parent);

  QWebEngineProfile* profile_for(const std::string& label);

 private:
  QWebEngineProfile* prepare(QWebEngineProfile* profile);

  std::filesystem::path data_dir_;
  std::optional<std::filesystem::path> acceptance_dir_;
  AssetSchemeHandler* scheme_handler_;
  QWebEngineProfile* shared_ = nullptr;
  std::map<std::string, QWebEngineProfile*> isolated_;
};

}  // namespace corvane::shell
