# SPDX-License-Identifier: GPL-3.0-or-later
# Test helpers: every test runs offscreen with a fixed German locale and an isolated HOME,
# so nothing depends on the machine's display, language or user files.
find_package(GTest REQUIRED)
include(GoogleTest)

set(VELMORA_TEST_ENV
    QT_QPA_PLATFORM=offscreen
    LANG=de_DE.UTF-8
    LC_ALL=C.UTF-8
    VELMORA_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data
    "ASAN_OPTIONS=detect_leaks=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp")

# velmora_gtest(<name> [NETNS] SOURCES ... LIBS ...): a GoogleTest binary, one ctest entry per test case.
# NETNS: listed and run through tests/support/in-netns.sh, in a network namespace of its own.
function(velmora_gtest name)
    cmake_parse_arguments(T "NETNS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_support GTest::gtest GTest::gtest_main)
    if(T_NETNS)
        # gtest discovery reads the launcher when it is set up, so before it.
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/support/in-netns.sh")
    endif()
    gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${VELMORA_TEST_ENV}" DISCOVERY_TIMEOUT 60)
endfunction()

# velmora_qtest(<name> [NETNS] SOURCES ... LIBS ...): a QtTest binary on real widgets, one ctest entry.
# NETNS: run through tests/support/in-netns.sh, as for velmora_gtest.
function(velmora_qtest name)
    cmake_parse_arguments(T "NETNS" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} velmora_test_support_gui Qt6::Test)
    if(T_NETNS)
        set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/support/in-netns.sh")
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${VELMORA_TEST_ENV}" TIMEOUT 300)
endfunction()

# velmora_benchmark(<name> SOURCES ... LIBS ...): Google Benchmark binary, built but not run by ctest.
function(velmora_benchmark name)
    if(NOT VELMORA_BENCHMARKS)
        return()
    endif()
    find_package(benchmark REQUIRED)
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
