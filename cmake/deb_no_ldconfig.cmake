# Run by CPack on the finished Debian package. CPack gives any package with
# a shared object under /usr/lib a postinst and a postrm that run ldconfig;
# the only one here is the picture module in /usr/lib/vemu, which vemu-cli
# opens by its path and ldconfig never looks at. The package is rebuilt
# without those two scripts, so that it has no maintainer scripts at all.

find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} --raw-extract "${package}" "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(path "${tree}/DEBIAN/${script}")
    if(NOT EXISTS "${path}")
      continue()
    endif()
    file(STRINGS "${path}" lines REGEX "[^ \t]")
    list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|\tldconfig|fi)$")
    if(lines)
      message(FATAL_ERROR "deb_no_ldconfig.cmake: ${script} does more than run ldconfig: ${lines}")
    endif()
    file(REMOVE "${path}")
  endforeach()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group -Zxz --build "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
