# The tray over D-Bus: the real program, a private session bus with the watcher
# stub, and gdbus as the desktop's side of the calls.
add_dependencies(corvane_tray_shell_tests corvane-test sni-watcher-stub)
target_include_directories(corvane_tray_shell_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/shell)
target_sources(corvane_tray_shell_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/shell/devtools.cpp)
find_program(GDBUS gdbus REQUIRED)
find_program(DBUS_DAEMON dbus-daemon REQUIRED)
target_compile_definitions(corvane_tray_shell_tests PRIVATE GDBUS_PROGRAM="${GDBUS}" DBUS_DAEMON_PROGRAM="${DBUS_DAEMON}"
  SNI_WATCHER_STUB="$<TARGET_FILE:sni-watcher-stub>")
