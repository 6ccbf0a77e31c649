# Read by cpack before it makes each package (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB")
  # A .deb installs into /usr, and the libraries' folder of a build is fixed
  # when it is configured: only a build for the prefix /usr has the
  # multiarch one that Debian wants (lib/x86_64-linux-gnu).
  if(NOT CPACK_SELECT_STUDENTS_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR
      "This build installs into ${CPACK_SELECT_STUDENTS_INSTALL_PREFIX}; the .deb files need a "
      "build configured with -DCMAKE_INSTALL_PREFIX=/usr (cmake --workflow --preset package)")
  endif()
  # A shared library would need a package of its own, named after its
  # soname, beside the -dev one.
  if(NOT CPACK_SELECT_STUDENTS_LIBRARY_TYPE STREQUAL "STATIC")
    message(FATAL_ERROR "The .deb files hold the static library: configure without "
                        "BUILD_SHARED_LIBS")
  endif()
endif()
