// The process entry: main -> host_main -> run. Everything that needs no Qt lives
// in src/app; this file only owns the Qt event loop and the signal watch.
#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <memory>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/fatal_stop.hpp"
#include "app/headless_shell.hpp"
#include "app/run_events.hpp"
#include "app/setup.hpp"
#include "app/signal_pipe.hpp"
#include "app/startup.hpp"
#include "log/log.hpp"

namespace corvane {
namespace {

int run(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (auto code = run_early_steps(args)) return *code;

  auto runtime = std::make_shared<AsyncRuntime>();
  QCoreApplication qt(argc, argv);

  auto signal_pipe = SignalPipe::install();
  if (!signal_pipe) fatal_stop("signal handling: " + signal_pipe.error());
  QSocketNotifier signal_watch((*signal_pipe)->read_fd(), QSocketNotifier::Read);
  QObject::connect(&signal_watch, &QSocketNotifier::activated, &qt, [&] {
    if (auto signal_number = (*signal_pipe)->drain()) {
      log::info(log::kTarget, "quit requested by " + signal_name(*signal_number));
      QCoreApplication::quit();
    }
  });

  // Exit requests may come from any thread; the loop takes them on its own.
  auto shell = std::make_shared<HeadlessShell>([](int code) {
    auto* loop = QCoreApplication::instance();
    return loop != nullptr &&
           QMetaObject::invokeMethod(loop, [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
  });
  auto app = std::make_shared<App>(shell, runtime);
  if (auto ready = setup_app(app); !ready) fatal_stop("error while building Corvane: " + ready.error());

  const int code = qt.exec();
  on_loop_exit(app);
  // No task may still run once the application state starts to go away.
  runtime->stop_and_join();
  return code;
}

int host_main(int argc, char** argv) { return run(argc, argv); }

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) { return corvane::host_main(argc, argv); }
