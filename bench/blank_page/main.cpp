// The reference for the window benchmark: the least a program can be that shows
// a page in Qt WebEngine. One window of the main window's default size with a
// blank page in it, nothing else.
#include <QApplication>
#include <QMainWindow>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdlib>

int main(int argc, char** argv) {
  // Same rule as the program it is measured against.
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  QApplication app(argc, argv);
  QMainWindow window;
  auto* view = new QWebEngineView(&window);
  view->setHtml(QStringLiteral("<!doctype html><html><body></body></html>"));
  window.setCentralWidget(view);
  window.setWindowTitle(QStringLiteral("Blank page"));
  window.resize(1320, 840);
  window.show();
  return app.exec();
}
