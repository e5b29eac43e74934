# The real-shell tests launch the built programs under an Xvfb of their own.
add_dependencies(corvane_shell_tests corvane corvane-test)
target_compile_definitions(corvane_shell_tests PRIVATE CORVANE_UI_DIST_DIR="${CORVANE_UI_DIST_DIR}")

find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
add_test(NAME shell.DesktopEntryIsValid
  COMMAND ${DESKTOP_FILE_VALIDATE} ${CMAKE_SOURCE_DIR}/src/shell/com.corvane.desktop.desktop)
