/*
 * Asks the desktop settings portal on the session bus for the appearance color scheme, waiting at
 * most one second, and maps the answer to a theme. background_for then turns that theme into the
 * window's first background color. A missing bus, a failed call, an empty reply or a non-numeric
 * value each yields Unknown.
 */
#include "shell/theme.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace corvane::shell {

SystemTheme query_system_theme() {
  auto bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return SystemTheme::Unknown;
  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                             QStringLiteral("/org/freedesktop/portal/desktop"),
                                             QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
  call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
  const auto reply = bus.call(call, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return SystemTheme::Unknown;
  // The value arrives wrapped in one or two variants, depending on the portal version.
  QVariant value = reply.arguments().first();
  // Unwraps at most two layers; the loop stops early once the value is no longer a QDBusVariant.
  for (int i = 0; i < 2 && value.canConvert<QDBusVariant>(); ++i) value = value.value<QDBusVariant>().variant();
  bool ok = false;
  const auto scheme = value.toUInt(&ok);
  if (!ok) return SystemTheme::Unknown;
  if (scheme == 1) return SystemTheme::Dark;
  if (scheme == 2) return SystemTheme::Light;
  return SystemTheme::Unknown;
}

QColor background_for(SystemTheme theme) {
  return theme == SystemTheme::Light ? QColor(236, 239, 247) : QColor(8, 9, 15);
}

}  // namespace corvane::shell
