# Installing and packaging. Included from the top-level CMakeLists.txt
# before any install rule, since the first rule below must run first.

# A plain `cmake --install` of a Release or MinSizeRel build strips what it
# installs: those builds have no debug information, so stripping only drops
# the symbol table, which nobody installing them wants. RelWithDebInfo and
# Debug builds keep theirs unless --strip is given.
install(CODE [[
  if(NOT DEFINED CMAKE_INSTALL_DO_STRIP AND CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])

# `cpack -G DEB` in a build tree makes a .deb of everything installed: the
# program, its man page, the library with its headers, CMake package and
# pkg-config file. In a Windows build `cpack -G ZIP` makes a .zip.
set(CPACK_PACKAGE_NAME select-students)
set(CPACK_PACKAGE_VENDOR "select-students developers")
set(CPACK_PACKAGE_CONTACT "select-students developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Largest budgeted selection of students spaced in time: program and library")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies (the C library) come from what the binaries link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
