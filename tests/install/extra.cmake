# The install test runs `cmake --install` on this build, so whatever it installs
# is built first, with the probe it places beside the installed host.
add_dependencies(${target} corvane corvane-core-guard corvane-credential-form corvane-update-install corvane-speech
                 sealed_runtime corvane-core-host-probe)
target_compile_definitions(${target} PRIVATE
  CMAKE_PROGRAM="${CMAKE_COMMAND}" CPACK_PROGRAM="${CMAKE_CPACK_COMMAND}" CORVANE_PROJECT_VERSION="${PROJECT_VERSION}"
  CORVANE_BUILD_NUMBER="${CORVANE_BUILD_NUMBER}")
