#pragma once
// Swallows the web view's own zoom gestures (Ctrl+wheel, pinch) so its zoom factor
// stays 1.0; the interface zooms itself.
#include <QObject>

namespace corvane::shell {

class ZoomGuard : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace corvane::shell
