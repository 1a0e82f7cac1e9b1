# cmake -DCOMPILER=<c++> -DFIXTURE=<dir> -DWORK=<dir> -DFILE=<file below FIXTURE> -P rooms_check.cmake
# Runs the build's check of the editor rooms on one file of the fixture, taken as a file of the
# widgets' room: the compiler's dependency output first, then the check, whose verdict it prints.
cmake_minimum_required(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK}")
string(REPLACE "/" "_" flat "${FILE}")
set(depfile "${WORK}/${flat}.d")
execute_process(
  COMMAND ${COMPILER} -std=c++20 -w -x c++ -I${FIXTURE} -M -MG -MT ${FILE} -MF ${depfile}
          ${FIXTURE}/${FILE}
  RESULT_VARIABLE compiled)
if(NOT compiled EQUAL 0)
  message(FATAL_ERROR "the compiler gave no dependencies for ${FILE}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -DALLOWED=widgets -DNAME=fixture -DEDITOR=${FIXTURE}/editor
          -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckIncludes.cmake ${depfile}
  RESULT_VARIABLE checked ERROR_VARIABLE said)
if(checked EQUAL 0)
  message("passed: ${FILE}")
else()
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")
  message("refused: ${said}")
endif()
