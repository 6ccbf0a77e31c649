# Installing and packaging. Included from the top-level CMakeLists.txt
# before any install rule, since the first rule below must run first; the
# packages are declared with select_students_package, wherever their files
# are installed, and made by select_students_make_packages at the end.

# A plain `cmake --install` of a Release or MinSizeRel build strips what it
# installs: those builds have no debug information, so stripping only drops
# the symbol table, which nobody installing them wants. RelWithDebInfo and
# Debug builds keep theirs unless --strip is given.
install(CODE [[
  if(NOT DEFINED CMAKE_INSTALL_DO_STRIP AND CMAKE_INSTALL_CONFIG_NAME MATCHES "^(Release|MinSizeRel)$")
    set(CMAKE_INSTALL_DO_STRIP TRUE)
  endif()
]])

include(${CMAKE_CURRENT_LIST_DIR}/debian_changelog.cmake)

# Debian builds its packages' binaries with the flags that dpkg-buildflags
# gives, all its hardening on (fortified string and memory functions, the
# stack protector, a read-only relocation table bound at start-up), and
# lintian looks for them. Its -g and -O2 are left out: the build type says
# those. Set here, at the top level, they reach every target of this folder
# and of the folders added after it. DEB_BUILD_MAINT_OPTIONS and
# DEB_BUILD_OPTIONS from the environment still apply, after these.
option(SELECT_STUDENTS_DEBIAN_FLAGS
       "Build with the flags of Debian's packages, hardening included (dpkg-buildflags)" OFF)
if(SELECT_STUDENTS_DEBIAN_FLAGS)
  find_program(SELECT_STUDENTS_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT SELECT_STUDENTS_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "SELECT_STUDENTS_DEBIAN_FLAGS needs dpkg-buildflags (package dpkg-dev)")
  endif()
  function(select_students_debian_flags name result)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env
              "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
              "DEB_${name}_MAINT_STRIP=-g -O2"
              ${SELECT_STUDENTS_DPKG_BUILDFLAGS} --get ${name}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${name} failed: ${status}")
    endif()
    set(${result} "${flags}" PARENT_SCOPE)
  endfunction()
  select_students_debian_flags(CPPFLAGS select_students_cppflags)
  select_students_debian_flags(CXXFLAGS select_students_cxxflags)
  select_students_debian_flags(LDFLAGS select_students_ldflags)
  string(APPEND CMAKE_CXX_FLAGS " ${select_students_cppflags} ${select_students_cxxflags}")
  foreach(kind IN ITEMS EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${select_students_ldflags}")
  endforeach()
  message(STATUS "Debian's flags: ${select_students_cppflags} ${select_students_cxxflags}; "
                 "linked with ${select_students_ldflags}")
endif()

set(SELECT_STUDENTS_MAINTAINER "select-students authors <authors@select-students.invalid>"
    CACHE STRING "The packages' maintainer, as NAME <ADDRESS>")

# Debian's tools, and the man pages of most systems, want gzip -9n: the
# highest compression, and no name or time in the header, so that the same
# text always gives the same bytes. Without gzip the man page is installed
# as it is, and the packages go without their changelog.
if(NOT WIN32)
  find_program(SELECT_STUDENTS_GZIP gzip)
  if(NOT SELECT_STUDENTS_GZIP)
    message(WARNING "gzip not found: the man page is installed uncompressed, "
                    "and the packages have no changelog")
  endif()
endif()
function(select_students_gzip input output)
  execute_process(COMMAND ${SELECT_STUDENTS_GZIP} -9n -c ${input} OUTPUT_FILE ${output}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -9n ${input} failed: ${status}")
  endif()
endfunction()

# What every package says of the project before it says what it holds.
set(select_students_description [=[
For each case of a batch read as text (students, each with a time of day and
a cost, a gap in minutes and a budget), select-students finds the largest
number of students whose costs fit the budget and who, in time order, each
lie more than the gap after the previous one. The search is exact, and its
cost does not grow with the budget.
]=])

# The copyright file in Debian's machine-readable format, from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE select_students_license)
if(NOT select_students_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.*)$")
  message(FATAL_ERROR "LICENSE is not the MIT licence as this file expects it")
endif()
set(select_students_copyright_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" select_students_license_text "${CMAKE_MATCH_2}")
string(REPLACE "\n\n" "\n.\n" select_students_license_text "${select_students_license_text}")
string(REPLACE "\n" "\n " select_students_license_text "${select_students_license_text}")
select_students_write_if_changed(${PROJECT_BINARY_DIR}/package-docs/copyright "\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${PROJECT_NAME}

Files: *
Copyright: ${select_students_copyright_holders}
License: Expat
 ${select_students_license_text}
")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)

# The latest release in CHANGELOG.md is this version, and its date is the
# man page's.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md select_students_latest REGEX "^## " LIMIT_COUNT 1)
if(NOT select_students_latest MATCHES "^## ${PROJECT_VERSION} \\(([0-9-]+)\\)$")
  message(FATAL_ERROR "CHANGELOG.md starts with '${select_students_latest}', not with the "
                      "release of this version: '## ${PROJECT_VERSION} (YYYY-MM-DD)'")
endif()
set(SELECT_STUDENTS_RELEASE_DATE ${CMAKE_MATCH_1})

# The packages' changelog, written from CHANGELOG.md.
if(SELECT_STUDENTS_GZIP)
  select_students_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md
    ${PROJECT_BINARY_DIR}/package-docs/changelog ${PROJECT_NAME} "${SELECT_STUDENTS_MAINTAINER}")
  select_students_gzip(${PROJECT_BINARY_DIR}/package-docs/changelog
                       ${PROJECT_BINARY_DIR}/package-docs/changelog.gz)
endif()

# One Debian package: the files installed with COMPONENT, the description
# above followed by DESCRIPTION, and the copyright and changelog in
# share/doc/NAME, installed with the package only (a plain `cmake --install`
# leaves them out).
# SCRIPTS are its maintainer scripts (postinst, prerm), by those names.
# LINTIAN_OVERRIDES is the file of lintian's tags that do not apply to a
# build with Debian's flags, which are the only ones it names.
#   select_students_package(COMPONENT NAME name SECTION section SUMMARY text
#                           DESCRIPTION text [DEPENDS debian-dependencies]
#                           [SCRIPTS file...] [LINTIAN_OVERRIDES file])
function(select_students_package component)
  cmake_parse_arguments(PARSE_ARGV 1 PACKAGE ""
                        "NAME;SECTION;SUMMARY;DESCRIPTION;DEPENDS;LINTIAN_OVERRIDES" "SCRIPTS")
  if(NOT PACKAGE_NAME OR NOT PACKAGE_SECTION OR NOT PACKAGE_SUMMARY OR NOT PACKAGE_DESCRIPTION)
    message(FATAL_ERROR "select_students_package(${component}) needs NAME, SECTION, SUMMARY "
                        "and DESCRIPTION")
  endif()
  set_property(GLOBAL APPEND PROPERTY select_students_packages ${component})
  set_property(GLOBAL PROPERTY select_students_${component}_name ${PACKAGE_NAME})
  set_property(GLOBAL PROPERTY select_students_${component}_section ${PACKAGE_SECTION})
  set_property(GLOBAL PROPERTY select_students_${component}_description
               "${PACKAGE_SUMMARY}\n${select_students_description}\n${PACKAGE_DESCRIPTION}")
  set_property(GLOBAL PROPERTY select_students_${component}_depends "${PACKAGE_DEPENDS}")
  set_property(GLOBAL PROPERTY select_students_${component}_scripts "${PACKAGE_SCRIPTS}")
  set(docs ${PROJECT_BINARY_DIR}/package-docs/copyright)
  if(SELECT_STUDENTS_GZIP)
    list(APPEND docs ${PROJECT_BINARY_DIR}/package-docs/changelog.gz)
  endif()
  install(FILES ${docs} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE_NAME}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(PACKAGE_LINTIAN_OVERRIDES AND SELECT_STUDENTS_DEBIAN_FLAGS)
    install(FILES ${PACKAGE_LINTIAN_OVERRIDES}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${PACKAGE_NAME}
            COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endfunction()

# The packages: on Linux one .deb per select_students_package (cpack -G
# DEB), and the source archive (cpack --config CPackSourceConfig.cmake); on
# Windows one .zip of everything installed (cpack -G ZIP).
macro(select_students_make_packages)
  set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_PACKAGE_VENDOR "The select-students authors")
  set(CPACK_PACKAGE_CONTACT "${SELECT_STUDENTS_MAINTAINER}")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_STRIP_FILES ON)
  if(WIN32)
    set(CPACK_GENERATOR ZIP)
  else()
    set(CPACK_GENERATOR DEB)
  endif()

  set(CPACK_DEB_COMPONENT_INSTALL ON)
  get_property(CPACK_COMPONENTS_ALL GLOBAL PROPERTY select_students_packages)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} upper)
    get_property(CPACK_DEBIAN_${upper}_PACKAGE_NAME GLOBAL PROPERTY
                 select_students_${component}_name)
    get_property(CPACK_DEBIAN_${upper}_PACKAGE_SECTION GLOBAL PROPERTY
                 select_students_${component}_section)
    get_property(CPACK_DEBIAN_${upper}_DESCRIPTION GLOBAL PROPERTY
                 select_students_${component}_description)
    get_property(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS GLOBAL PROPERTY
                 select_students_${component}_depends)
    get_property(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA GLOBAL PROPERTY
                 select_students_${component}_scripts)
  endforeach()
  # Maintainer scripts as Debian wants them (0755), whatever their files' modes.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The packages come from one source, whose name their changelog gives.
  set(CPACK_DEBIAN_PACKAGE_SOURCE ${PROJECT_NAME})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SELECT_STUDENTS_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The dependencies (the C library) come from what the binaries link.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A package installs into /usr, where the libraries' folder is the
  # multiarch one (lib/x86_64-linux-gnu) that GNUInstallDirs chooses only
  # for that prefix: a build for another prefix would package the wrong one.
  set(CPACK_SELECT_STUDENTS_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(CPACK_SELECT_STUDENTS_LIBRARY_TYPE ${select_students_library_type})
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_check.cmake)

  set(CPACK_SOURCE_GENERATOR TGZ)
  set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
  # Everything but Git's files and the build folders in the source tree. The
  # patterns pass through CPack's configuration file as strings, so they
  # quote with brackets ([.]) rather than backslashes.
  string(REGEX REPLACE "([.+*?()$|[])" "[\\1]" select_students_source_pattern
         "${PROJECT_SOURCE_DIR}")
  set(CPACK_SOURCE_IGNORE_FILES "^${select_students_source_pattern}/[.]git(/|$)"
      "^${select_students_source_pattern}/(build[^/]*|out)/")
  include(CPack)
endmacro()
