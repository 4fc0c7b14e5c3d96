# One static library per subsystem folder. Sources are listed by glob so a new file of a
# folder joins its library without touching the build; CONFIGURE_DEPENDS re-globs on build.
# A folder without sources yet is an interface library carrying its dependencies.
function(kelvara_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} ${scope} ${ARG_PUBLIC_LIBS})
endfunction()

# One GoogleTest executable per tested folder; every test case becomes a CTest test.
# gtest_discover_tests hands each test property over as one list element, so every property
# here has a single value (a second environment entry would be lost).
# NEEDS_DISPLAY: the tests draw on a real X display (the browser engine does not run on the
# offscreen platform): tests/support/run-on-display.sh starts the binary on an Xvfb server of
# its own, to list it and to run it; the servers choose their displays themselves, so these
# tests run in parallel like the others. The listing happens when ctest runs, so a machine
# without Xvfb still builds, and fails these tests rather than skipping them.
function(kelvara_test name)
  cmake_parse_arguments(ARG "NEEDS_DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelvara_test_support GTest::gtest GTest::gmock)
  set(platform offscreen)
  set(display_properties "")
  set(discovery_mode POST_BUILD)
  if(ARG_NEEDS_DISPLAY)
    set(launcher bash ${PROJECT_SOURCE_DIR}/tests/support/run-on-display.sh)
    if(KELVARA_SANITIZE)
      list(APPEND launcher --sanitized)
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${launcher}")
    set(platform xcb)
    set(display_properties LABELS display)
    set(discovery_mode PRE_TEST)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform}"
               ENVIRONMENT_MODIFICATION "KELVARA_TEST_DATA=set:${PROJECT_SOURCE_DIR}/tests/data"
               ${display_properties}
               # The binary's own watchdog (tests/support/TestWatchdog.h) reports a hung test
               # with its stacks before this.
               TIMEOUT 300
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE ${discovery_mode})
endfunction()

# Copies a folder of the sources beside the programs built in the given build folders (as
# `<build>/<folder>/<name>`), where the programs look for their data first. The copies are
# made again whenever a file of the folder changes; `target` builds them.
function(kelvara_copy_beside_programs target source name)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${source}/*)
  set(copies "")
  foreach(program_folder IN LISTS ARGN)
    set(copy ${CMAKE_BINARY_DIR}/${program_folder}/${name})
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}-${program_folder}.stamp)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} ${copy}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${files}
      COMMENT "Copying ${name} to ${program_folder}/${name}"
      VERBATIM)
    list(APPEND copies ${stamp})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${copies})
endfunction()
