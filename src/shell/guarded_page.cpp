#include "shell/guarded_page.hpp"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include "webui/navigation_guard.hpp"
#include "shell/hooks.hpp"

namespace corvane::shell {

bool is_app_origin(const QUrl& url) {
  return navigation::is_allowed_navigation_text(url.toString(QUrl::FullyEncoded).toStdString());
}

GuardedPage::GuardedPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  // Script-opened windows are blocked before they exist, so window.open answers null.
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
    setFeaturePermission(origin, feature, PermissionDeniedByUser);
  });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return is_app_origin(url); }

QWebEnginePage* GuardedPage::createWindow(WebWindowType) { return nullptr; }

void GuardedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                           const QString& source) {
  on_console_message(static_cast<int>(level), message, line, source);
}

}  // namespace corvane::shell
