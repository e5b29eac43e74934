# The reply-mapping tests talk to the built stand-in core.
add_dependencies(${target} corvaned)
