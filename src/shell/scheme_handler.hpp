#pragma once
// Serves the embedded web interface under corvane-app://localhost from the asset
// table. Only GET on the host "localhost" is answered.
#include <QWebEngineUrlSchemeHandler>

namespace corvane::shell {

// Registers the scheme with Chromium; must run before the application object exists.
void register_app_scheme();

class AssetSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace corvane::shell
