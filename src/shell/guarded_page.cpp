/*
 * Confines a web page to the application's own origin and turns the page's other requests into
 * fixed answers. Each navigation in any frame goes through is_app_origin, and each new-window
 * request gets no page. Each feature request is mapped to a navigation::PageFeature and decided by
 * navigation::grants_page_feature for this window's label. File-system access and protocol-handler
 * requests are always rejected, and console messages are handed to the hooks.
 */
#include "shell/guarded_page.hpp"

#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>

#include "webui/feature_permission.hpp"
#include "webui/navigation_guard.hpp"
#include "shell/hooks.hpp"

namespace corvane::shell {
namespace {

// Both desktop-capture features share one value, so a grant decision cannot tell screen video from
// screen video with audio.
navigation::PageFeature page_feature(QWebEnginePage::Feature feature) {
  using enum navigation::PageFeature;
  switch (feature) {
    case QWebEnginePage::MediaAudioCapture: return audio_capture;
    case QWebEnginePage::MediaVideoCapture: return video_capture;
    case QWebEnginePage::MediaAudioVideoCapture: return audio_video_capture;
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture: return desktop_capture;
    case QWebEnginePage::Geolocation: return geolocation;
    case QWebEnginePage::Notifications: return notifications;
    case QWebEnginePage::MouseLock: return mouse_lock;
  }
  // Reached by every Qt feature the switch does not list, so any feature added to Qt later falls
  // into other.
  return other;
}

}  // namespace

bool is_app_origin(const QUrl& url) {
  // The fully encoded form is checked, so percent-escapes in the address are compared as escapes
  // and not as decoded characters.
  return navigation::is_allowed_navigation_text(url.toString(QUrl::FullyEncoded).toStdString());
}

GuardedPage::GuardedPage(QWebEngineProfile* profile, std::string window_label, QObject* parent)
    : QWebEnginePage(profile, parent), window_label_(std::move(window_label)) {
  // Script-opened windows are blocked before they exist, so window.open answers null.
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // Each request is decided from the label given at construction and the requesting origin, so the
  // same origin can get different answers in different windows.
  connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
    const bool granted = navigation::grants_page_feature(
        window_label_, origin.toString(QUrl::FullyEncoded).toStdString(), page_feature(feature));
    setFeaturePermission(origin, feature, granted ? PermissionGrantedByUser : PermissionDeniedByUser);
  });
  connect(this, &QWebEnginePage::fileSystemAccessRequested, this,
          [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
  connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
          [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
}

// The navigation type and the main-frame flag are ignored, so subframes and redirects pass the
// same origin check as top-level loads.
bool GuardedPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) { return is_app_origin(url); }

// Returning no page makes every new-window request end without a window, including those from link
// targets and not only from script.
QWebEnginePage* GuardedPage::createWindow(WebWindowType) { return nullptr; }

void GuardedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                           const QString& source) {
  on_console_message(static_cast<int>(level), message, line, source);
}

}  // namespace corvane::shell
