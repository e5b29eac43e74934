# The brokers' https origins the host talks to. The defaults are the brokers'
# public hosts; check them against each broker's developer documentation before
# a release. Only the acceptance mode may replace them at run time, and only
# with loopback addresses.
set(CORVANE_KITE_API_ORIGIN "https://api.kite.trade" CACHE STRING "Zerodha Kite API origin (https, no path)")
set(CORVANE_KITE_LOGIN_ORIGIN "https://kite.zerodha.com" CACHE STRING "Zerodha Kite login origin (https, no path)")
set(CORVANE_KITE_CONSOLE_HOST "developers.kite.trade" CACHE STRING "Zerodha Kite developer console host name")
set(CORVANE_UPSTOX_API_ORIGIN "https://api.upstox.com" CACHE STRING "Upstox API origin (https, no path)")
set(CORVANE_FYERS_API_ORIGIN "https://api-t1.fyers.in" CACHE STRING "Fyers API origin (https, no path)")

set(_origin_pattern "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[1-9][0-9]*)?$")
foreach(setting CORVANE_KITE_API_ORIGIN CORVANE_KITE_LOGIN_ORIGIN CORVANE_UPSTOX_API_ORIGIN CORVANE_FYERS_API_ORIGIN)
  if(NOT ${setting} MATCHES "${_origin_pattern}")
    message(FATAL_ERROR "${setting} must be an https origin without path or trailing slash, got '${${setting}}'")
  endif()
endforeach()
if(NOT CORVANE_KITE_CONSOLE_HOST MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$")
  message(FATAL_ERROR "CORVANE_KITE_CONSOLE_HOST must be a host name, got '${CORVANE_KITE_CONSOLE_HOST}'")
endif()

set_property(SOURCE ${CMAKE_SOURCE_DIR}/src/brokers/broker_endpoints.cpp TARGET_DIRECTORY corvane_host APPEND PROPERTY
             COMPILE_DEFINITIONS
             "CORVANE_KITE_API_ORIGIN=\"${CORVANE_KITE_API_ORIGIN}\""
             "CORVANE_KITE_LOGIN_ORIGIN=\"${CORVANE_KITE_LOGIN_ORIGIN}\""
             "CORVANE_KITE_CONSOLE_HOST=\"${CORVANE_KITE_CONSOLE_HOST}\""
             "CORVANE_UPSTOX_API_ORIGIN=\"${CORVANE_UPSTOX_API_ORIGIN}\""
             "CORVANE_FYERS_API_ORIGIN=\"${CORVANE_FYERS_API_ORIGIN}\"")
