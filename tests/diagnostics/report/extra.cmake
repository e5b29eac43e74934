# The report is built once with the stand-in core answering the core's two operations.
add_dependencies(${target} corvaned)
