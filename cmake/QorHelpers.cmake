# Project-wide compile flags and the small functions every folder uses.

add_library(qor_options INTERFACE)
# Shadowed names, silent narrowing and sign changes, C casts and base classes that cannot be
# deleted through have each hidden real faults; the build keeps them out.
target_compile_options(qor_options INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wold-style-cast
                                             -Wnon-virtual-dtor)
# g++ 12 warns on std::string's own replace and insert when optimising (a known false alarm of
# its -Wrestrict), never on our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(qor_options INTERFACE -Wno-restrict)
endif()
if(QOR_WERROR)
  target_compile_options(qor_options INTERFACE -Werror)
endif()
if(QOR_SANITIZE AND QOR_TSAN)
  message(FATAL_ERROR "QOR_SANITIZE and QOR_TSAN exclude each other: use two build folders")
endif()
if(QOR_SANITIZE)
  target_compile_options(qor_options INTERFACE -fsanitize=address,undefined
                                               -fno-sanitize-recover=undefined
                                               -fno-omit-frame-pointer)
  target_link_options(qor_options INTERFACE -fsanitize=address,undefined)
endif()
if(QOR_TSAN)
  target_compile_options(qor_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qor_options INTERFACE -fsanitize=thread)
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
# With QOR_UNITY (script/test's builds) its files are compiled eight to a batch, so that the
# standard and Qt headers are parsed once a batch: a name local to one file of a library must not
# be taken by another file of it. The default (script/bench, script/run) compiles a file at a time.
function(qor_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(qor_${name} STATIC ${ARG_SOURCES})
  if(QOR_UNITY)
    set_target_properties(qor_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_include_directories(qor_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(qor_${name} PUBLIC qor_options ${ARG_DEPENDS})
endfunction()

# qor_find_soname(<var> <library file>)
# The name the dynamic linker looks a library up by: the name of the file behind the link, up to
# its major version (libarchive.so.13). For the libraries loaded at their first use, not linked.
function(qor_find_soname var library)
  file(REAL_PATH "${library}" file)
  get_filename_component(name "${file}" NAME)
  string(REGEX MATCH "^.*\\.so\\.[0-9]+" soname "${name}")
  if(NOT soname)
    message(FATAL_ERROR "No versioned shared library (lib*.so.N) behind ${library}")
  endif()
  set(${var} "${soname}" PARENT_SCOPE)
endfunction()

# qor_release_date(<var> <changelog>)
# The date of the changelog's latest entry as YYYY-MM-DD: the date the manual page carries, so
# that a rebuild of the same release writes the same page.
function(qor_release_date var changelog)
  file(STRINGS "${changelog}" trailers REGEX "^ -- .*  [A-Z][a-z][a-z], [ 0-9]?[0-9] [A-Z][a-z][a-z] [0-9][0-9][0-9][0-9] ")
  list(GET trailers 0 trailer)
  string(REGEX MATCH ", +([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) " _ "${trailer}")
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months "${CMAKE_MATCH_2}" month)
  if(month LESS 0)
    message(FATAL_ERROR "No date in the latest entry of ${changelog}")
  endif()
  math(EXPR month "${month} + 1")
  string(LENGTH "${CMAKE_MATCH_1}" day_digits)
  set(day "${CMAKE_MATCH_1}")
  if(day_digits EQUAL 1)
    set(day "0${day}")
  endif()
  if(month LESS 10)
    set(month "0${month}")
  endif()
  set(${var} "${CMAKE_MATCH_3}-${month}-${day}" PARENT_SCOPE)
endfunction()

# qor_add_qt_library(<name> SOURCES <sources...> [DEPENDS <targets...>])
# A library of the user interface: Qt Widgets and moc for this target only, so that no core
# library ever sees a Qt include path.
function(qor_add_qt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  qor_add_library(${name} SOURCES ${ARG_SOURCES} DEPENDS ${ARG_DEPENDS} Qt6::Widgets)
  set_target_properties(qor_${name} PROPERTIES AUTOMOC ON)
endfunction()

# Every executable of the core, for the check that none of them links Qt.
define_property(GLOBAL PROPERTY QOR_CORE_EXECUTABLES
  BRIEF_DOCS "Executables that must not link Qt" FULL_DOCS "See qor_add_no_qt_check.")

# qor_add_loopback_test(<name> COMMAND <command> [arguments...])
# Runs the command through tests/run_on_loopback.sh: the recording plink, pscp and putty first on
# PATH, an empty settings folder. The test fails when the command fails or started one of them
# for a host outside loopback, which the recorder refuses before it connects.
function(qor_add_loopback_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tests/run_on_loopback.sh
            ${CMAKE_CURRENT_BINARY_DIR}/${name}.loopback ${ARG_COMMAND})
endfunction()

# qor_test_code(<target>)
# Under the sanitizers the test code compiles at -O0, the program's own code at the build's level:
# what is tested keeps the optimised build's behaviour, and the test files, heavy with
# GoogleTest's templates, no longer spend most of their compile time in the optimiser. The fuzz
# targets' replaying drivers and the benchmarks of the test build count as test code (their
# schema walks and configuration builders took a third of their compile time in the optimiser).
# The sanitizers and the warnings apply to both.
function(qor_test_code target)
  if(QOR_SANITIZE OR QOR_TSAN)
    target_compile_options(${target} PRIVATE -O0)
  endif()
endfunction()

# qor_test_main(<none|model|core|qt>)
# The shared test main as the object library qor_test_main_<kind>, compiled once for every suite
# of that kind: none starts nothing, model only allows documents, core calls InitCore, qt also
# starts the Qt services and a QApplication.
function(qor_test_main kind)
  if(TARGET qor_test_main_${kind})
    return()
  endif()
  add_library(qor_test_main_${kind} OBJECT ${PROJECT_SOURCE_DIR}/tests/test_main.cpp)
  target_include_directories(qor_test_main_${kind} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  qor_test_code(qor_test_main_${kind})
  target_link_libraries(qor_test_main_${kind} PRIVATE qor_options GTest::gtest)
  if(kind STREQUAL "model")
    target_link_libraries(qor_test_main_${kind} PRIVATE qor_model)
    target_compile_definitions(qor_test_main_${kind} PRIVATE QOR_TEST_INIT_MODEL)
  elseif(kind MATCHES "^(core|qt)$")
    target_link_libraries(qor_test_main_${kind} PRIVATE qor_core)
    target_compile_definitions(qor_test_main_${kind} PRIVATE QOR_TEST_INIT_CORE)
  endif()
  if(kind STREQUAL "qt")
    target_link_libraries(qor_test_main_${kind} PRIVATE qor_editor Qt6::Widgets)
    target_compile_definitions(qor_test_main_${kind} PRIVATE QOR_TEST_QT)
  endif()
endfunction()

# qor_add_test_suite(<name> SOURCES <sources...> DEPENDS <targets...> INIT <core|model|none>
#                     [THREADS] [QT] [LOOPBACK] [SHARDS <n>])
# One GoogleTest executable per test folder with the shared main, which starts the core as far as
# the suite links it: INIT core calls InitCore (link qor_core), INIT model only allows documents
# without the layers above, INIT none starts nothing. The executable is one CTest entry: its
# tests share a process, as they do in the program, and a failure prints the failing tests.
# THREADS marks a suite that starts threads: it carries the label "threads" and is built by
# the target qor_thread_tests, which script/test also runs under ThreadSanitizer.
# QT marks a suite of the user interface: the shared main then starts the Qt services and a
# QApplication on the offscreen platform, and leak reports that belong to Qt's own libraries are
# suppressed (tests/lsan_qt.supp). A suite without QT counts as core and must not link Qt.
# LOOPBACK runs the suite through tests/run_on_loopback.sh, as qor_add_loopback_test does.
# SHARDS <n> runs a long suite as n processes at once, each with its share of the tests
# (tests/run_shards.sh), still as one CTest entry; each share has a loopback folder of its own.
# The entry counts as n processors (PROCESSORS), so that ctest -j does not start more processes
# than it was given; run_shards.sh never starts more shares than nproc.
# With QOR_TEST_UNITY (the default) the suite's files are compiled eight to a batch (CMake's
# unity build), in about a third of the processor time of one compile a file.
add_custom_target(qor_thread_tests)
function(qor_add_test_suite name)
  cmake_parse_arguments(ARG "THREADS;QT;LOOPBACK" "INIT;SHARDS" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_INIT MATCHES "^(core|model|none)$")
    message(FATAL_ERROR "qor_add_test_suite(${name}): INIT must be core, model or none")
  endif()
  set(main ${ARG_INIT})
  if(ARG_QT)
    set(main qt)
  endif()
  qor_test_main(${main})
  add_executable(${name}_tests ${ARG_SOURCES})
  target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  qor_test_code(${name}_tests)
  if(QOR_TEST_UNITY)
    # GoogleTest's and Qt's headers are parsed once a batch, not once a file. A helper local to
    # one test file must not take a name another file of the suite uses.
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_link_libraries(${name}_tests PRIVATE qor_test_main_${main} ${ARG_DEPENDS} GTest::gtest)
  if(ARG_INIT STREQUAL "core")
    target_link_libraries(${name}_tests PRIVATE qor_core)
  endif()
  target_compile_definitions(${name}_tests PRIVATE
    QOR_SHARED_DATA_DIR="${PROJECT_SOURCE_DIR}/../shared/data"
    QOR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set(command $<TARGET_FILE:${name}_tests> --gtest_brief=1)
  if(ARG_LOOPBACK)
    set(command ${PROJECT_SOURCE_DIR}/tests/run_on_loopback.sh
                ${CMAKE_CURRENT_BINARY_DIR}/${name}.loopback ${command})
  endif()
  if(ARG_SHARDS GREATER 1)
    set(command ${PROJECT_SOURCE_DIR}/tests/run_shards.sh ${ARG_SHARDS} ${command})
  endif()
  add_test(NAME ${name} COMMAND ${command})
  if(ARG_SHARDS GREATER 1)
    # The long suites start first, so that the short ones fill the processors around them.
    set_tests_properties(${name} PROPERTIES COST 1000 PROCESSORS ${ARG_SHARDS})
  endif()
  if(ARG_QT)
    if(NOT ARG_INIT STREQUAL "core")
      message(FATAL_ERROR "qor_add_test_suite(${name}): a QT suite starts the core (INIT core)")
    endif()
    target_link_libraries(${name}_tests PRIVATE Qt6::Widgets)
    set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT
      "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_qt.supp:print_suppressions=0;QT_QPA_PLATFORM=offscreen")
  else()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
    set_property(GLOBAL APPEND PROPERTY QOR_CORE_EXECUTABLES ${name}_tests)
  endif()
  if(ARG_THREADS)
    set_property(TEST ${name} APPEND PROPERTY LABELS threads)
    add_dependencies(qor_thread_tests ${name}_tests)
  endif()
endfunction()

# qor_add_xdisplay_run(<suite> FILTER <GoogleTest filter>)
# Runs the tests of the QT suite <suite> that FILTER picks a second time, on a real X server with a
# window manager and a panel that reserves the bottom of the screen (tests/run_on_xdisplay.sh), on
# loopback: the CTest entry <suite>.xdisplay, labelled "xdisplay" (ctest -L xdisplay runs these
# alone). Where the server cannot start, the entry is skipped with a message (failed under CI).
# One process, not shares: the tests of focus share the one display.
function(qor_add_xdisplay_run suite)
  cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
  add_test(NAME ${suite}.xdisplay
    COMMAND ${PROJECT_SOURCE_DIR}/tests/run_on_xdisplay.sh
            ${CMAKE_CURRENT_BINARY_DIR}/${suite}.xdisplay $<TARGET_FILE:qor_x_panel>
            ${PROJECT_SOURCE_DIR}/tests/run_on_loopback.sh
            ${CMAKE_CURRENT_BINARY_DIR}/${suite}.xdisplay.loopback
            $<TARGET_FILE:${suite}_tests> --gtest_brief=1 --gtest_filter=${ARG_FILTER})
  add_dependencies(${suite}_tests qor_x_panel)
  set_tests_properties(${suite}.xdisplay PROPERTIES
    LABELS xdisplay
    SKIP_RETURN_CODE 77
    ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan_qt.supp:print_suppressions=0")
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
    # The replaying main is compiled once for all targets.
    if(NOT TARGET qor_fuzz_replay_main)
      add_library(qor_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
      target_link_libraries(qor_fuzz_replay_main PRIVATE qor_options)
      qor_test_code(qor_fuzz_replay_main)
    endif()
    add_executable(fuzz_${name} ${ARG_SOURCES})
    qor_test_code(fuzz_${name})
    target_link_libraries(fuzz_${name} PRIVATE qor_fuzz_replay_main ${ARG_DEPENDS})
    add_test(NAME fuzz_corpus.${name} COMMAND fuzz_${name} ${corpus})
    set_property(GLOBAL APPEND PROPERTY QOR_CORE_EXECUTABLES fuzz_${name})
  endif()
endfunction()

# qor_add_benchmark(<name> SOURCES <sources...> DEPENDS <targets...>)
# Google Benchmark with our main, which starts the core first.
function(qor_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  # The main, compiled once for all benchmarks, keeps the device links on loopback as the test
  # main does (tests/loopback_links.h).
  if(NOT TARGET qor_bench_main)
    add_library(qor_bench_main OBJECT ${PROJECT_SOURCE_DIR}/bench/bench_main.cpp)
    target_include_directories(qor_bench_main PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(qor_bench_main PRIVATE qor_core benchmark::benchmark)
  endif()
  add_executable(bench_${name} ${ARG_SOURCES})
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(bench_${name} PRIVATE qor_bench_main ${ARG_DEPENDS} qor_core
                                              benchmark::benchmark)
endfunction()

# qor_comm_fixture(<name>)
# The loopback stand-in tests/comm/<name>.cpp (an SSH device, an IEC outstation, an HTTP server)
# as the object library qor_fixture_<name>, compiled once for every suite and benchmark using it.
function(qor_comm_fixture name)
  if(TARGET qor_fixture_${name})
    return()
  endif()
  find_package(GTest REQUIRED)
  add_library(qor_fixture_${name} OBJECT ${PROJECT_SOURCE_DIR}/tests/comm/${name}.cpp)
  target_include_directories(qor_fixture_${name} PUBLIC ${PROJECT_SOURCE_DIR}/tests/comm)
  target_link_libraries(qor_fixture_${name} PUBLIC qor_comm qor_formats GTest::gtest)
  qor_test_code(qor_fixture_${name})
endfunction()

# qor_add_no_qt_check([QT_EXECUTABLE <target>])
# Called once every folder is added: a test that fails when an executable of the core names a Qt
# library among the ones it needs (readelf -d), so a Qt dependency cannot creep into the core
# through a library it links. QT_EXECUTABLE names a program that does link Qt: the check run on
# it must fail, which shows the check can see a Qt library at all.
function(qor_add_no_qt_check)
  cmake_parse_arguments(ARG "" "QT_EXECUTABLE" "" ${ARGN})
  find_program(QOR_READELF readelf REQUIRED)
  get_property(executables GLOBAL PROPERTY QOR_CORE_EXECUTABLES)
  set(files "")
  foreach(target IN LISTS executables)
    list(APPEND files $<TARGET_FILE:${target}>)
  endforeach()
  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckNoQt.cmake)
  add_test(NAME core_links_no_qt
    COMMAND ${CMAKE_COMMAND} -DREADELF=${QOR_READELF} -P ${script} ${files})
  if(ARG_QT_EXECUTABLE)
    add_test(NAME core_links_no_qt.sees_qt
      COMMAND ${CMAKE_COMMAND} -DREADELF=${QOR_READELF} -P ${script}
              $<TARGET_FILE:${ARG_QT_EXECUTABLE}>)
    set_tests_properties(core_links_no_qt.sees_qt PROPERTIES WILL_FAIL TRUE)
  endif()
endfunction()

# qor_check_editor_rooms(<target> ALLOWED <room...>)
# The files of the current folder may reach headers of the editor's rooms (src/editor/<room>/)
# named in ALLOWED only: a check that runs before the target is built and fails the build
# otherwise, so an include upward stops the build as a missing library does for the core. It asks
# the compiler which headers each file reaches (its dependency output, with the target's include
# directories), so every spelling of an include counts: "editor/...", <editor/...>, "../...".
function(qor_check_editor_rooms target)
  cmake_parse_arguments(ARG "" "" "ALLOWED" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(JOIN ARG_ALLOWED "," allowed)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(includes "$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>")
    set(defines "$<TARGET_PROPERTY:${target},INTERFACE_COMPILE_DEFINITIONS>")
  else()
    set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    set(defines "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
  endif()
  set(depfiles "")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${file})
    string(REPLACE "/" "_" flat "${rel}")
    set(depfile ${CMAKE_CURRENT_BINARY_DIR}/${target}_rooms/${flat}.d)
    add_custom_command(OUTPUT ${depfile}
      COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -w -x c++
              "-I${PROJECT_SOURCE_DIR}/src"
              "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
              "$<$<BOOL:${defines}>:-D$<JOIN:${defines},;-D>>"
              -M -MG -MT ${rel} -MF ${depfile} ${file}
      DEPENDS ${file}
      COMMAND_EXPAND_LISTS
      VERBATIM)
    list(APPEND depfiles ${depfile})
  endforeach()
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}_includes.stamp)
  set(script ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DALLOWED=${allowed} -DNAME=${target}
            -DEDITOR=${PROJECT_SOURCE_DIR}/src/editor -DSTAMP=${stamp} -P ${script} ${depfiles}
    DEPENDS ${depfiles} ${script}
    COMMENT "Checking the editor rooms ${target} includes"
    VERBATIM)
  add_custom_target(${target}_includes ALL DEPENDS ${stamp})
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    add_dependencies(${target} ${target}_includes)
  endif()
endfunction()
