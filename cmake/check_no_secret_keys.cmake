# Fails when a tracked file holds a minisign secret-key file: release signing keys
# are made at test time or kept by whoever publishes releases, never committed.
# The marker is assembled here so that this file does not match itself.
set(kind "secret")
set(marker "minisign encrypted ${kind} key")
execute_process(COMMAND git -C ${SOURCE_DIR} grep -l -I -F -e "${marker}"
                RESULT_VARIABLE found OUTPUT_VARIABLE files ERROR_QUIET)
if(found EQUAL 0)
  message(FATAL_ERROR "tracked files hold a signing secret key:\n${files}")
endif()
