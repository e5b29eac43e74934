/*
 * Owns the tray icon and its menu and places the popover beside the icon. create_menu must run
 * before create_icon, which hands the menu to the icon as its context menu. insert_item and
 * remove_item then edit that menu in place, and actions_ reaches each action by its id. Clicks,
 * menu choices and the popover losing focus reach the core handlers only while the weakly held
 * application still exists.
 */
#include "shell/tray_host.hpp"

#include <QAction>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cmath>

#include "shell_logic/tray/tray_menu.hpp"
#include "shell_logic/tray/tray_placement.hpp"
#include "shell_logic/tray/tray_popover.hpp"
#include "shell/tray_icon_png.hpp"

namespace corvane::shell {
namespace {

// Scales each edge to device pixels and rounds to the nearest integer; with scale 1.5, a rect at
// (10, 20) sized 100x30 becomes (15, 30) sized 150x45.
core::PixelRect physical(const QRect& rect, double scale) {
  return {std::llround(rect.x() * scale), std::llround(rect.y() * scale), std::llround(rect.width() * scale),
          std::llround(rect.height() * scale)};
}

}  // namespace

TrayHost::~TrayHost() {
  delete icon_;
  delete menu_;
}

QAction* TrayHost::make_action(const TrayMenuItemSpec& item) {
  // Parented to menu_, so the menu must exist first; storing under the id replaces any earlier map
  // entry with that id.
  auto* action = new QAction(QString::fromStdString(item.text), menu_);
  action->setData(QString::fromStdString(item.id));
  action->setEnabled(item.enabled);
  // The id is captured by value, so the handler still reports it after the spec is gone.
  connect(action, &QAction::triggered, this, [this, id = item.id] {
    if (auto app = app_.lock()) core::on_tray_menu_event(app, id);
  });
  actions_[item.id] = action;
  return action;
}

std::expected<void, std::string> TrayHost::create_menu(const std::vector<TrayMenuItemSpec>& items) {
  menu_ = new QMenu();
  for (const auto& item : items) menu_->addAction(make_action(item));
  return {};
}

std::expected<void, std::string> TrayHost::create_icon() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    return std::unexpected(std::string("no system tray is available on this desktop"));
  }
  icon_ = new QSystemTrayIcon();
  icon_->setToolTip(QStringLiteral("Corvane"));
  QImage image;
  if (image.loadFromData(kTrayIconPng.data(), static_cast<int>(kTrayIconPng.size()), "PNG")) {
    icon_->setIcon(QIcon(QPixmap::fromImage(image)));
  }
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A left click; double, middle and context clicks are not the popover's.
    if (reason != QSystemTrayIcon::Trigger) return;
    if (auto app = app_.lock()) core::on_tray_icon_click(app);
  });
  icon_->show();
  return {};
}

void TrayHost::insert_item(std::size_t position, const std::string& id, const std::string& text) {
  if (!menu_) return;
  auto* action = make_action({id, text, false});
  const auto existing = menu_->actions();
  // A position past the last action appends: with three actions, position 1 goes before the second
  // and position 7 goes at the end.
  if (position < static_cast<std::size_t>(existing.size())) {
    menu_->insertAction(existing[static_cast<qsizetype>(position)], action);
  } else {
    menu_->addAction(action);
  }
}

void TrayHost::remove_item(const std::string& id) {
  const auto it = actions_.find(id);
  if (it == actions_.end()) return;
  // The QPointer is null if Qt already deleted the action; then only the map entry is dropped.
  if (menu_ && it->second) {
    menu_->removeAction(it->second);
    delete it->second.data();
  }
  actions_.erase(it);
}

void TrayHost::set_status_text(const std::string& text) {
  const auto it = actions_.find("status");
  if (it != actions_.end() && it->second) it->second->setText(QString::fromStdString(text));
}

void TrayHost::position_popover(QWidget& popover) const {
  const QRect icon_rect = icon_ ? icon_->geometry() : QRect();
  // The pointer is only known where the platform tracks it globally (X11).
  const bool pointer_known = QGuiApplication::platformName() == QLatin1String("xcb");
  const QPoint pointer = QCursor::pos();
  QScreen* screen = nullptr;
  // The screen comes from the icon's geometry first, the pointer second and the primary screen
  // last; its pixel ratio scales every rectangle, the other screens' included.
  if (!icon_rect.isEmpty()) screen = QGuiApplication::screenAt(icon_rect.center());
  else if (pointer_known) screen = QGuiApplication::screenAt(pointer);
  if (!screen) screen = QGuiApplication::primaryScreen();
  const double scale = screen ? screen->devicePixelRatio() : 1.0;

  core::PopoverPlacementInput input;
  input.scale = scale;
  if (!icon_rect.isEmpty()) input.icon = physical(icon_rect, scale);
  if (pointer_known) input.pointer = core::PixelPoint{std::llround(pointer.x() * scale), std::llround(pointer.y() * scale)};
  for (auto* each : QGuiApplication::screens()) input.screens.push_back(physical(each->availableGeometry(), scale));
  if (auto* primary = QGuiApplication::primaryScreen()) input.primary = physical(primary->availableGeometry(), scale);

  const auto placed = core::place_tray_popover(input);
  // Converts the placement back to logical coordinates with the same scale, truncating toward
  // zero.
  popover.move(QPoint(static_cast<int>(placed.x / scale), static_cast<int>(placed.y / scale)));
  popover.show();
  popover.raise();
  popover.activateWindow();
}

void TrayHost::watch_popover(QWidget& popover) {
  popover_ = &popover;
  popover.installEventFilter(this);
}

bool TrayHost::eventFilter(QObject* watched, QEvent* event) {
  // Only the watched popover's deactivation counts, and every event is passed on, so nothing is
  // swallowed here.
  if (watched == popover_ && event->type() == QEvent::WindowDeactivate) {
    if (auto app = app_.lock()) core::on_popover_focus_lost(app);
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace corvane::shell
