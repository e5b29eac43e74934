// A StatusNotifierWatcher that reports a host as registered and prints one line
// "item <service> <object path>" for each item that registers, so a test can
// then read the item's menu and click it with its own D-Bus calls.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <cstdio>

class Watcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ host_registered)
  Q_PROPERTY(int ProtocolVersion READ protocol_version)

 public:
  QStringList items() const { return items_; }
  bool host_registered() const { return true; }
  int protocol_version() const { return 0; }

 public slots:
  void RegisterStatusNotifierItem(const QString& service_or_path) {
    // An item names either its bus name (the path is then the usual one) or its path.
    const QString sender = message().service();
    const bool is_path = service_or_path.startsWith(QLatin1Char('/'));
    const QString service = is_path ? sender : service_or_path;
    const QString path = is_path ? service_or_path : QStringLiteral("/StatusNotifierItem");
    items_ << service + path;
    std::printf("item %s %s\n", qPrintable(service), qPrintable(path));
    std::fflush(stdout);
    emit StatusNotifierItemRegistered(service + path);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& item);
  void StatusNotifierItemUnregistered(const QString& item);
  void StatusNotifierHostRegistered();

 private:
  QStringList items_;
};

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 1) {
    std::fprintf(stderr, "sni-watcher-stub: unknown argument %s\nusage: sni-watcher-stub (takes no arguments)\n", argv[1]);
    return 2;
  }
  auto bus = QDBusConnection::sessionBus();
  Watcher watcher;
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "sni-watcher-stub: cannot take the watcher's name: %s\n",
                 qPrintable(bus.lastError().message()));
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}

#include "main.moc"
