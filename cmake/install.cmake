# What `cmake --install` lays out. The host looks for its guard, its credential
# window and the sealed runtime beside its own executable, so they stay together in lib/corvane;
# bin/corvane is a link to the host there (the link is resolved, so the host
# still finds them). The desktop entry names the icon installed into the hicolor
# theme, in fixed sizes and as SVG.
set(CORVANE_INSTALL_APP_DIR lib/corvane)

install(TARGETS corvane corvane-core-guard corvane-credential-form RUNTIME DESTINATION ${CORVANE_INSTALL_APP_DIR})
install(DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/runtime DESTINATION ${CORVANE_INSTALL_APP_DIR}
        USE_SOURCE_PERMISSIONS)
install(CODE [[
  set(corvane_bin "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin")
  file(MAKE_DIRECTORY "${corvane_bin}")
  message(STATUS "Installing: ${corvane_bin}/corvane -> ../lib/corvane/corvane")
  file(CREATE_LINK "../lib/corvane/corvane" "${corvane_bin}/corvane" SYMBOLIC)
]])

install(FILES ${CMAKE_SOURCE_DIR}/src/shell/com.corvane.desktop.desktop DESTINATION share/applications)
foreach(size 16 24 32 48 64 128 256 512)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/corvane-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME corvane.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/corvane.svg DESTINATION share/icons/hicolor/scalable/apps)
