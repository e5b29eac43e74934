# The core host tests start the stand-in core under the real process guard.
add_dependencies(corvane_core_host_tests corvane-core-guard corvaned)
