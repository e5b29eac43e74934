# The reply-mapping tests talk to the built stand-in core.
add_dependencies(corvane_core_ops_tests corvaned)
