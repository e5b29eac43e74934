# What `cmake --install` lays out. The host looks for its guard, its credential
# window, its speech program and the sealed runtime beside its own executable, so
# they stay together in lib/corvane;
# bin/corvane is a link to the host there (the link is resolved, so the host
# still finds them). The desktop entry names the icon installed into the hicolor
# theme, in fixed sizes and as SVG. The copyright, changelog and manual page go
# where Debian looks for them.
set(CORVANE_INSTALL_APP_DIR lib/corvane)

install(TARGETS corvane corvane-core-guard corvane-credential-form corvane-update-install corvane-speech RUNTIME
        DESTINATION ${CORVANE_INSTALL_APP_DIR})
# The self-test script lies beside the host as corvane-self-test, in the build as
# installed, and tests the host beside it: an installed program needs no source
# tree for it.
configure_file(${CMAKE_SOURCE_DIR}/scripts/acceptance.sh ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/corvane-self-test COPYONLY)
install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/corvane-self-test DESTINATION ${CORVANE_INSTALL_APP_DIR})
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

# The update's privileged installer runs through pkexec under this action only; the
# path is the installed one, so the action is written at install time.
install(CODE "set(corvane_policy_template \"${CMAKE_SOURCE_DIR}/packaging/polkit/com.corvane.desktop.update.policy.in\")")
install(CODE [[
  set(CORVANE_UPDATE_INSTALLER_PATH "${CMAKE_INSTALL_PREFIX}/lib/corvane/corvane-update-install")
  set(corvane_actions "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/polkit-1/actions")
  message(STATUS "Installing: ${corvane_actions}/com.corvane.desktop.update.policy")
  configure_file("${corvane_policy_template}" "${corvane_actions}/com.corvane.desktop.update.policy" @ONLY)
]])

# What Debian asks of every package: the copyright (machine-readable), the
# changelog and the manual page of the program on the PATH. The last two carry
# the version and release date, so they are written at install time.
set(CORVANE_MAINTAINER "Corvane <support@corvane.invalid>")
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION share/doc/corvane)
install(CODE "
  set(corvane_packaging_dir \"${CMAKE_SOURCE_DIR}/packaging\")
  set(corvane_source_dir \"${CMAKE_SOURCE_DIR}\")
  set(corvane_version \"${PROJECT_VERSION}\")
  set(corvane_build \"${CORVANE_BUILD_NUMBER}\")
  set(corvane_maintainer \"${CORVANE_MAINTAINER}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/packaging/install_docs.cmake)

# The Debian package (scripts/package-deb.sh builds it in a directory of its own,
# marked "deb" so that its updater has a channel).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${CORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Local-first portfolio research")
set(CPACK_PACKAGE_DESCRIPTION "\
Corvane is a local-first desktop program for portfolio research: its work
stays on the machine it runs on, and it keeps every credential in the
system keyring.

Its window shows a web interface, while the research runs in a separate
core process that the program verifies, starts and supervises, and talks
to over loopback only. Corvane never places an order.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "gnome-keyring | keepassxc, pkexec, dbus")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The package ships its programs without debug information (the sealed runtime is
# stripped before it is sealed): a RelWithDebInfo host alone is hundreds of MB.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# cpack counts the host twice in Installed-Size (once through the link on the
# PATH); this step counts the package again and rebuilds it with dpkg-deb.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/deb_installed_size.cmake)
include(CPack)
