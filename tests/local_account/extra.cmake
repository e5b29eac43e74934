# scripts/local-account.sh with the real program (its test build, for the page's
# DevTools port), the account stub and a private keyring.
add_dependencies(${target} corvane-test account-stub)
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/shell/devtools.cpp
  ${CMAKE_SOURCE_DIR}/tests/shell/shell_launch.cpp)
