#pragma once
// A page that loads only the application's own origin: navigations elsewhere, in
// the main frame or any frame, do not happen; window.open gets null; feature
// requests are granted only as navigation::grants_page_feature allows (the main
// window's microphone), every other one is denied.
#include <string>

#include <QWebEnginePage>

namespace corvane::shell {

class GuardedPage : public QWebEnginePage {
  Q_OBJECT
 public:
  GuardedPage(QWebEngineProfile* profile, std::string window_label, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& source) override;

 private:
  std::string window_label_;
};

// Whether a page's current address is on the application's origin.
bool is_app_origin(const QUrl& url);

}  // namespace corvane::shell
