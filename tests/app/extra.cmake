# The black-box tests run build/bin/corvane, so it is built before them.
add_dependencies(${target} corvane)
target_compile_definitions(${target} PRIVATE CORVANE_PROJECT_VERSION="${PROJECT_VERSION}"
                           CORVANE_BUILD_NUMBER="${CORVANE_BUILD_NUMBER}")
