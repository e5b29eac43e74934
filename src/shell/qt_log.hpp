#pragma once
// Routes Qt's own records into the program's log: debug is dropped, info, warning
// and critical keep their level, and the target is the Qt category. A fatal
// record while the program is still being built is the fatal stop
// "error while building Corvane: <message>" instead of an abort.
namespace corvane::shell {

void install_qt_message_handler();
// Called once the event loop runs; later fatal records keep Qt's own behaviour.
void mark_build_finished();

}  // namespace corvane::shell
