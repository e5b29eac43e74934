# cpack's post-build step for the Debian package. cpack's DEB generator sums the
# sizes of the files it packs through their links, so /usr/bin/corvane counts the
# whole host a second time in Installed-Size. The package is opened, its size
# counted the way dpkg-gencontrol counts it (each file rounded up to KiB, a link
# by the length of its target, a folder as 1 KiB) and built again with dpkg-deb.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --extract "${package}" "${tree}" RESULT_VARIABLE extracted)
  if(NOT extracted EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not open ${package}")
  endif()

  set(kib 1)  # the package's top folder
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  foreach(entry IN LISTS entries)
    if(IS_SYMLINK "${entry}")
      file(READ_SYMLINK "${entry}" target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY "${entry}")
      set(bytes 1)
    else()
      file(SIZE "${entry}" bytes)
    endif()
    math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
  endforeach()

  execute_process(COMMAND dpkg-deb --control "${package}" "${tree}/DEBIAN" RESULT_VARIABLE extracted)
  if(NOT extracted EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not read the control files of ${package}")
  endif()
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" fixed "${control}")
  if(fixed STREQUAL control AND NOT control MATCHES "\nInstalled-Size: ${kib}\n")
    message(FATAL_ERROR "no Installed-Size field in the control file of ${package}")
  endif()
  file(WRITE "${tree}/DEBIAN/control" "${fixed}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Z${CPACK_DEBIAN_COMPRESSION_TYPE} --build "${tree}" "${package}"
                  OUTPUT_QUIET RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR "dpkg-deb could not build ${package} again")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
