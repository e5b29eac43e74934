# The walk drives the real program through every screen: it needs the test
# program, the sealed runtime with the stand-in core, the built interface with
# axe-core beside it, the account stub, the tray watcher stub, and the credential
# window (filled in with xdotool).
target_sources(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/shell/devtools.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/shell/shell_launch.cpp)
add_dependencies(${target} corvane-test corvane-credential-form sni-watcher-stub sealed_runtime ui_dist)
target_link_libraries(${target} PRIVATE corvane_account_stub_script)
find_program(WALK_GDBUS gdbus REQUIRED)
find_program(WALK_XDOTOOL xdotool REQUIRED)
target_compile_definitions(${target} PRIVATE GDBUS_PROGRAM="${WALK_GDBUS}" XDOTOOL_PROGRAM="${WALK_XDOTOOL}"
  SNI_WATCHER_STUB="$<TARGET_FILE:sni-watcher-stub>"
  AXE_SOURCE_PATH="${CMAKE_SOURCE_DIR}/ui/node_modules/axe-core/axe.min.js")
