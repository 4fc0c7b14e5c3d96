# Checks that the channel refuses, at compile time, a handler named for a const or reference
# form of a message type. Run by ctest as
#   cmake -DCOMPILER=... -DSOURCE_DIR=... -P CheckCompileFailure.cmake
# The file compiles as it stands (so a failure below is the refusal, not a broken set-up) and
# must fail, with the channel's own words, for each qualified form.
set(file ${CMAKE_CURRENT_LIST_DIR}/ConstMessageHandler.cpp)
set(command ${COMPILER} -std=c++20 -fsyntax-only -I${SOURCE_DIR} ${file})
set(refusal "named for the message type itself")

execute_process(COMMAND ${command} RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the plain handler does not compile:\n${output}${errors}")
endif()

foreach(form "const WM_CHECKED_MESSAGE" "WM_CHECKED_MESSAGE&" "const WM_CHECKED_MESSAGE&" "WM_CHECKED_MESSAGE&&")
  execute_process(COMMAND ${command} "-DKELVARA_NAME_QUALIFIED_HANDLER=${form}"
                  RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
  if(result EQUAL 0)
    message(FATAL_ERROR "a handler named for '${form}' compiles")
  endif()
  string(FIND "${errors}" "${refusal}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "a handler named for '${form}' fails, but not by the channel's check:\n${errors}")
  endif()
  message(STATUS "refused: a handler named for '${form}'")
endforeach()
