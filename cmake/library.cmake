# The search as a library for other programs: select_students, with its
# public headers in include/select_students, installed with a CMake package
# and a pkg-config file. Included from the top-level CMakeLists.txt once the
# stages are defined.

# Static unless BUILD_SHARED_LIBS is on. A shared library exports exactly
# the public names through a version script, which only ELF linkers take,
# so Windows builds stay static.
if(BUILD_SHARED_LIBS AND NOT WIN32)
  set(select_students_library_type SHARED)
else()
  set(select_students_library_type STATIC)
endif()

# Built from the sources of every stage, rather than by linking their
# archives: the installed library is then one archive (or one shared
# object) that holds everything, and a shared build compiles them
# position-independent. The program's command line and Main stay out, and
# with them the settings for the whole process that Main makes. A
# single-case call runs a case's passes on the parallel stage's workers,
# which it starts only when asked for more than one job; the stream call
# runs the program's whole run. These lists follow those of the stages in
# CMakeLists.txt.
add_library(select_students_library ${select_students_library_type}
  src/library/library.cpp src/library/c_interface.cpp src/library/threads.cpp
  src/library/stream.cpp src/library/case_reader.cpp src/library/c_stream.cpp
  src/memory/allocation.cpp src/memory/address_space.cpp src/processor/processor.cpp
  src/io/input.cpp src/io/output.cpp src/io/system.cpp
  src/parallel/run_plan.cpp src/parallel/cpus.cpp src/parallel/pool.cpp
  src/parallel/ordered_pipeline.cpp
  src/tokens/block_tokenizer.cpp src/tokens/chunk_reader.cpp src/tokens/left_inputs.cpp
  src/tokens/long_tokens.cpp src/tokens/read_at_offsets.cpp src/tokens/tokenize_chunk.cpp
  src/cases/intake.cpp src/cases/long_case.cpp src/cases/framing.cpp
  src/order/sort_by_time.cpp src/order/next_student.cpp
  src/solve/drop_needless_students.cpp src/solve/count_table.cpp
  src/solve/reward_search.cpp src/solve/solve.cpp
  src/report/lines.cpp src/report/errors.cpp
  src/driver/answer.cpp src/driver/run.cpp src/driver/inputs.cpp)
if(SELECT_STUDENTS_VECTOR STREQUAL "AUTO" AND SELECT_STUDENTS_HAVE_X86_KERNELS)
  target_sources(select_students_library PRIVATE src/tokens/block_tokenizer_x86.cpp
                                                 src/order/rank_sort_x86.cpp
                                                 src/solve/count_table_x86.cpp)
  target_compile_definitions(select_students_library PRIVATE SELECT_STUDENTS_X86_KERNELS=1)
endif()
add_library(select_students::select_students ALIAS select_students_library)
# Position-independent in a static archive too, so that a shared object (a
# module of another language, say) can link it.
set_target_properties(select_students_library PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  OUTPUT_NAME select_students
  EXPORT_NAME select_students
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_compile_features(select_students_library PUBLIC cxx_std_20)
target_include_directories(select_students_library
  PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
         $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
  # The headers of the stages it compiles, and no later ones.
  PRIVATE $<TARGET_PROPERTY:select_students_driver,INTERFACE_INCLUDE_DIRECTORIES>)
select_students_stage_include(select_students_library library PRIVATE)
target_link_libraries(select_students_library PRIVATE Threads::Threads)
# The stages' assertions print and abort; the library promises neither, and
# it checks the searches' preconditions itself before it calls them.
target_compile_definitions(select_students_library PRIVATE NDEBUG)
select_students_strict(select_students_library)

if(select_students_library_type STREQUAL "STATIC")
  # The archive leaves the C++ runtime to the program's link. CMake links
  # with the C++ driver, which adds it, wherever C++ is enabled; a project
  # of C alone links with the C driver, which needs to be told.
  target_link_libraries(select_students_library INTERFACE
    "$<$<NOT:$<LINK_LANGUAGE:CXX>>:stdc++>" "$<$<NOT:$<LINK_LANGUAGE:CXX>>:m>")
endif()

if(select_students_library_type STREQUAL "SHARED")
  set(select_students_exports ${PROJECT_SOURCE_DIR}/src/library/exports.map)
  # Hidden visibility alone would still export the C++ runtime's template
  # instances that the code uses; the version script makes everything but
  # the public names local. No undefined symbol may be left for the user's
  # program to supply.
  target_link_options(select_students_library PRIVATE
    "LINKER:--version-script=${select_students_exports}" "LINKER:--no-undefined")
  set_property(TARGET select_students_library APPEND PROPERTY LINK_DEPENDS ${select_students_exports})
  # A shared library shares the C++ runtime with the program that loads it,
  # so that exceptions and memory cross between them: no static runtime.
  get_target_property(select_students_link_options select_students_library LINK_OPTIONS)
  if(select_students_link_options)
    list(REMOVE_ITEM select_students_link_options -static-libstdc++ -static-libgcc)
    set_property(TARGET select_students_library PROPERTY LINK_OPTIONS ${select_students_link_options})
  endif()
endif()

install(TARGETS select_students_library EXPORT select_students_targets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/select_students/select_students.hpp include/select_students/select_students.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/select_students COMPONENT development)

# find_package(select_students 1.0 CONFIG) gives select_students::select_students.
include(CMakePackageConfigHelpers)
set(select_students_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/select_students)
install(EXPORT select_students_targets NAMESPACE select_students::
        FILE select_students-targets.cmake DESTINATION ${select_students_package_dir}
        COMPONENT development)
configure_package_config_file(cmake/select_students-config.cmake.in
  ${PROJECT_BINARY_DIR}/select_students-config.cmake
  INSTALL_DESTINATION ${select_students_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/select_students-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/select_students-config.cmake
              ${PROJECT_BINARY_DIR}/select_students-config-version.cmake
        DESTINATION ${select_students_package_dir} COMPONENT development)

# pkg-config: the prefix is found from the file's own place, so the tree
# works wherever it is installed or unpacked; installed into /usr, it is
# /usr itself, since pkg-config drops the system's folders (-I/usr/include)
# only when they are written so. A static library is C++ inside, so a C
# program linked with --static also needs the C++ runtime.
file(RELATIVE_PATH select_students_pc_to_prefix
     /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" select_students_pc_prefix "\${pcfiledir}/${select_students_pc_to_prefix}")
set(select_students_libs_private "-lstdc++ -lm ${CMAKE_THREAD_LIBS_INIT}")
string(STRIP "${select_students_libs_private}" select_students_libs_private)
configure_file(cmake/select_students.pc.in ${PROJECT_BINARY_DIR}/select_students.pc @ONLY)
set(select_students_pc_prefix /usr)
configure_file(cmake/select_students.pc.in ${PROJECT_BINARY_DIR}/pkgconfig-usr/select_students.pc @ONLY)
# The prefix is known only as it installs (cmake --install --prefix).
install(CODE "
  set(pc_file [[${PROJECT_BINARY_DIR}/select_students.pc]])
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(pc_file [[${PROJECT_BINARY_DIR}/pkgconfig-usr/select_students.pc]])
  endif()
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
       TYPE FILE FILES \"\${pc_file}\")
" COMPONENT development)

select_students_package(development NAME libselect-students-dev SECTION libdevel
  SUMMARY "largest budgeted selection of students spaced in time - library"
  DESCRIPTION [=[
This package holds the library, for C++20 and for C: its headers, a static
archive built position-independent, so that a shared object may link it too,
and the files with which CMake (find_package) and pkg-config find it. A
single-case call starts no thread unless it asks for more than one job;
the stream call, like the program, takes every usable CPU by default.
Calls may be made from several threads at once.
]=])
