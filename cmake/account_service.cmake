# The vendor's account service that the host talks to. The default lies under the
# reserved .invalid domain, so no build sends account traffic anywhere by
# accident; a release build sets the real origin.
find_package(CURL REQUIRED)

set(CORVANE_ACCOUNT_API_BASE "https://accounts.corvane.invalid" CACHE STRING
    "Built-in account service origin (https, no path, no trailing slash)")
if(NOT CORVANE_ACCOUNT_API_BASE MATCHES "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[1-9][0-9]*)?$")
  message(FATAL_ERROR "CORVANE_ACCOUNT_API_BASE must be an https origin without path or trailing slash, "
                      "got '${CORVANE_ACCOUNT_API_BASE}'")
endif()

set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/auth/account_api.cpp TARGET_DIRECTORY corvane_host APPEND PROPERTY
             COMPILE_DEFINITIONS "CORVANE_ACCOUNT_API_BASE=\"${CORVANE_ACCOUNT_API_BASE}\"")
