# Install-time part of cmake/install.cmake: writes the Debian changelog and the
# manual page with the project's version and release date, compressed the way
# Debian wants them (gzip -9n stores no name or time, so one release always
# gives the same bytes). Expects corvane_packaging_dir, corvane_source_dir,
# corvane_version, corvane_build and corvane_maintainer.

# The release date: SOURCE_DATE_EPOCH when the builder sets one, else the time
# of the commit being packaged, else when the version was last edited.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(corvane_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${corvane_source_dir}" log -1 --format=%ct
                  OUTPUT_VARIABLE corvane_epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE corvane_git_result)
  if(NOT corvane_git_result EQUAL 0 OR NOT corvane_epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "${corvane_source_dir}/CMakeLists.txt" corvane_epoch "%s" UTC)
  endif()
endif()
# string(TIMESTAMP) formats SOURCE_DATE_EPOCH when it is set, so it is set for
# the two calls and put back as it was (cpack runs the install in its own
# process, and dpkg-deb reads the variable too).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(corvane_outer_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  unset(corvane_outer_epoch)
endif()
set(ENV{SOURCE_DATE_EPOCH} "${corvane_epoch}")
string(TIMESTAMP CORVANE_RELEASE_TIME "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP CORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
if(DEFINED corvane_outer_epoch)
  set(ENV{SOURCE_DATE_EPOCH} "${corvane_outer_epoch}")
else()
  unset(ENV{SOURCE_DATE_EPOCH})
endif()

set(PROJECT_VERSION "${corvane_version}")
set(CORVANE_BUILD_NUMBER "${corvane_build}")
set(CORVANE_MAINTAINER "${corvane_maintainer}")
foreach(corvane_doc "changelog.in|doc/corvane/changelog" "corvane.1.in|man/man1/corvane.1")
  string(REPLACE "|" ";" corvane_doc "${corvane_doc}")
  list(GET corvane_doc 0 corvane_template)
  list(GET corvane_doc 1 corvane_installed)
  set(corvane_installed "${CMAKE_INSTALL_PREFIX}/share/${corvane_installed}")
  set(corvane_target "$ENV{DESTDIR}${corvane_installed}")
  message(STATUS "Installing: ${corvane_target}.gz")
  configure_file("${corvane_packaging_dir}/${corvane_template}" "${corvane_target}" @ONLY NO_SOURCE_PERMISSIONS)
  execute_process(COMMAND gzip -9nf "${corvane_target}" RESULT_VARIABLE corvane_gzip_result)
  if(NOT corvane_gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${corvane_target}")
  endif()
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${corvane_installed}.gz")
endforeach()
