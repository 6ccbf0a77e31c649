# Installs the build into PREFIX, then checks the layout and that the man
# page renders without a warning.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
# The build compresses the man page wherever it finds gzip, as on any Linux.
find_program(GZIP gzip)
if(GZIP)
  set(man_page share/man/man1/select-students.1.gz)
else()
  set(man_page share/man/man1/select-students.1)
endif()
foreach(file bin/select-students ${man_page})
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
find_program(MAN man)
if(NOT MAN)
  message(FATAL_ERROR "man is needed to check the man page")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E env MANWIDTH=80 LC_ALL=C.UTF-8
                        "${MAN}" --warnings -l "${PREFIX}/${man_page}"
                RESULT_VARIABLE rendered OUTPUT_VARIABLE page ERROR_VARIABLE warnings)
if(NOT rendered EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l failed or warned:\n${warnings}")
endif()
if(NOT page MATCHES "Illegal time" OR NOT page MATCHES "select-students ${VERSION}")
  message(FATAL_ERROR "the rendered man page lacks its content or version ${VERSION}")
endif()
