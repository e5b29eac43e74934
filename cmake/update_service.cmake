# The vendor's update service and the package kind this build is marked with. The
# default origin lies under the reserved .invalid domain, so no build asks anywhere
# for updates by accident; a release build sets the real origin. Only a build made
# into a Debian package (scripts/package-deb.sh) is marked "deb"; any other build
# has no update channel.
set(CORVANE_UPDATE_ORIGIN "https://updates.corvane.invalid" CACHE STRING
    "Update service origin (https, no path, no trailing slash)")
if(NOT CORVANE_UPDATE_ORIGIN MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[1-9][0-9]*)?$")
  message(FATAL_ERROR "CORVANE_UPDATE_ORIGIN must be an https origin without path or trailing slash, "
                      "got '${CORVANE_UPDATE_ORIGIN}'")
endif()

set(CORVANE_PACKAGE_KIND "none" CACHE STRING "Package kind this build is marked with: none or deb")
set_property(CACHE CORVANE_PACKAGE_KIND PROPERTY STRINGS none deb)
if(CORVANE_PACKAGE_KIND STREQUAL "deb")
  set(_corvane_package_deb 1)
elseif(CORVANE_PACKAGE_KIND STREQUAL "none")
  set(_corvane_package_deb 0)
else()
  message(FATAL_ERROR "CORVANE_PACKAGE_KIND must be none or deb, got '${CORVANE_PACKAGE_KIND}'")
endif()

set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/updates/updater_settings.cpp TARGET_DIRECTORY corvane_host APPEND
             PROPERTY COMPILE_DEFINITIONS "CORVANE_UPDATE_ORIGIN=\"${CORVANE_UPDATE_ORIGIN}\""
                                          "CORVANE_PACKAGE_KIND_DEB=${_corvane_package_deb}")
