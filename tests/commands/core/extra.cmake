# The core host tests start the stand-in core under the real process guard.
add_dependencies(${target} corvane-core-guard corvaned)
