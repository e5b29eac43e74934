# The real-shell tests launch the built programs under an Xvfb of their own.
add_dependencies(${target} corvane corvane-test)
target_compile_definitions(${target} PRIVATE CORVANE_UI_DIST_DIR="${CORVANE_UI_DIST_DIR}")

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
add_test(NAME shell.DesktopEntryIsValid
  COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/src/shell/com.corvane.desktop.desktop)
set_tests_properties(shell.DesktopEntryIsValid PROPERTIES LABELS "shell")

# The tray over D-Bus: the real program, a private session bus with the watcher
# stub, and gdbus as the desktop's side of the calls.
add_dependencies(${target} sni-watcher-stub)
find_program(GDBUS gdbus REQUIRED)
find_program(DBUS_DAEMON dbus-daemon REQUIRED)
target_compile_definitions(${target} PRIVATE GDBUS_PROGRAM="${GDBUS}" DBUS_DAEMON_PROGRAM="${DBUS_DAEMON}"
  SNI_WATCHER_STUB="$<TARGET_FILE:sni-watcher-stub>")
