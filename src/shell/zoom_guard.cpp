/*
 * An event filter that drops Ctrl+wheel events and native zoom gestures aimed at a web view or any
 * widget inside one; all other events pass through unchanged.
 */
#include "shell/zoom_guard.hpp"

#include <QNativeGestureEvent>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QWidget>

namespace corvane::shell {
namespace {

bool inside_web_view(QObject* object) {
  // Walks up the parent chain, so events addressed to a view's inner child widgets are caught too;
  // a non-widget object yields false.
  for (auto* widget = qobject_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
    if (qobject_cast<QWebEngineView*>(widget)) return true;
  }
  return false;
}

}  // namespace

bool ZoomGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    if ((static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier) && inside_web_view(watched)) return true;
  } else if (event->type() == QEvent::NativeGesture) {
    if (static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::ZoomNativeGesture && inside_web_view(watched)) {
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace corvane::shell
