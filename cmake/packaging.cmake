# The Debian package, made by CPack's DEB generator from the same install
# rules as `cmake --install` (scripts/package.sh runs it).
#
# CPack rather than dpkg-buildpackage: it packages the build tree already
# made (the ci build that scripts/test.sh makes too) instead of building
# everything again in a tree of its own, and it needs no second description
# of where the files go beside the install rules. What debhelper would add
# (compressed manual pages, the copyright file and changelog, stripped
# programs, the libraries' dependencies) is done here and in
# deb_staging.cmake.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vemu)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cylindrical to spherical UV converter for .suf shapes")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# vemu_VERSION_ARCH.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(VEMU_PACKAGE_MAINTAINER
    "Vemu maintainers <maintainers@users.noreply.c-seed-9298e3e7.example>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEMU_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The description's long part, as lines of the control file (none may
# start with a full stop).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Vemu rewrites the V texture coordinate of 3D shapes stored in .suf text
files, from a cylindrical mapping (V linear in height) to a spherical one
(V linear in the polar angle), for the attributes chosen, and writes the
whole shape back in the same format.

This package holds the desktop program vemu, with its menu entry and the
file type of shape files, and the command-line tool vemu-cli, which also
converts whole folders or lists of files in parallel and draws previews
and texture checks of a shape into pictures.]])

# The Qt, C and C++ libraries the programs and the picture module link, as
# dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Both work without them: Qt's own texts (file dialogs, the buttons of a
# question) then stay English in the Japanese window, and the window's
# designed font (a metric twin of which IPA Gothic is) falls back to another.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-ipafont-gothic")
# vemu-cli's completion script is loaded on demand by bash-completion; a bash
# without it never reads the script.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The menu entry, the .suf file type and the icon are picked up by the
# desktop-file-utils, shared-mime-info and icon cache triggers: no
# maintainer scripts.

set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_staging.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_no_ldconfig.cmake)
set(CPACK_VEMU_PACKAGE_DATA ${PROJECT_SOURCE_DIR}/data/package)

include(CPack)
