# The black-box tests run build/bin/corvane, so it is built before them.
add_dependencies(${target} corvane)
