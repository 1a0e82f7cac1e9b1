# Project-wide compile flags and the small functions every folder uses.

add_library(qor_options INTERFACE)
target_compile_options(qor_options INTERFACE -Wall -Wextra)
if(QOR_WERROR)
  target_compile_options(qor_options INTERFACE -Werror)
endif()
if(QOR_SANITIZE)
  target_compile_options(qor_options INTERFACE -fsanitize=address,undefined
                                               -fno-sanitize-recover=undefined
                                               -fno-omit-frame-pointer)
  target_link_options(qor_options INTERFACE -fsanitize=address,undefined)
endif()
if(QOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QOR_FUZZ needs clang (CXX=clang++)")
  endif()
  # Every library of ours carries the coverage hooks, so libFuzzer is steered by the code under
  # test and not only by the harness; the harness itself adds the fuzzer's main.
  target_compile_options(qor_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# qor_add_library(<name> <sources...> [DEPENDS <targets...>])
# One static library per source folder, named qor_<name>.
function(qor_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(qor_${name} STATIC ${ARG_SOURCES})
  target_include_directories(qor_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qor_${name} PUBLIC qor_options ${ARG_DEPENDS})
endfunction()

# qor_add_test_suite(<name> SOURCES <sources...> DEPENDS <targets...>)
# One GoogleTest executable per test folder, registered with CTest.
function(qor_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPENDS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE
    QOR_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data"
    QOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()

# qor_add_fuzzer(<name> SOURCES <sources...> DEPENDS <targets...>)
# The target's seed corpus lives in fuzz/corpus/<name>/.
function(qor_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(QOR_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPENDS})
  elseif(QOR_TESTS)
    add_executable(fuzz_${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPENDS})
    add_test(NAME fuzz_corpus.${name} COMMAND fuzz_${name} ${corpus})
  endif()
endfunction()

# qor_add_benchmark(<name> SOURCES <sources...> DEPENDS <targets...>)
function(qor_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark_main)
endfunction()
