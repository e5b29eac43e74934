# The runner tests start the real speech program; the host-death test kills a
# host-like helper that runs it.
add_dependencies(${target} corvane-speech speech_host_child)
