# The supervisor tests start the stand-in, the guard's test build and the
# host-like probe; make sure they are built with the tests.
add_dependencies(${target} corvane-core-host-probe corvane-core-guard corvane-core-guard-never-empty
                 corvaned)
