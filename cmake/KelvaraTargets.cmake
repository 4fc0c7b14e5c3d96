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
# NEEDS_DISPLAY: the tests draw on a real X display (the browser engine does not run on the
# offscreen platform), so the binary is started by xvfb-run, when listed and when run, with
# one X server at a time. xvfb-run comes from the xvfb package (TEST_PACKAGES); where it is
# missing, ctest fails these tests rather than skipping them.
function(kelvara_test name)
  cmake_parse_arguments(ARG "NEEDS_DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kelvara_test_support GTest::gtest GTest::gmock)
  set(platform offscreen)
  set(extra_properties "")
  set(discovery_mode POST_BUILD)
  if(ARG_NEEDS_DISPLAY)
    find_program(KELVARA_XVFB_RUN xvfb-run)
    if(NOT KELVARA_XVFB_RUN)
      set(KELVARA_XVFB_RUN xvfb-run)
    endif()
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${KELVARA_XVFB_RUN};-a;-s;-screen 0 1280x1024x24")
    set(platform xcb)
    set(extra_properties RESOURCE_LOCK x_display TIMEOUT 600)
    # Listed when ctest runs, so a machine without xvfb-run still builds, and fails the tests.
    set(discovery_mode PRE_TEST)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${platform};KELVARA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
               ${extra_properties}
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE ${discovery_mode})
endfunction()
