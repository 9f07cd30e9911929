# The native build: the system-independent code under AddressSanitizer and UBSan, and with
# clang, instrumented for the fuzzer as well.
set(sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
add_compile_options(${sanitizers})
add_link_options(${sanitizers})
set(fuzzing OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(fuzzing ON)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
# The rules themselves were defined before this file: they are what the sanitizers must watch.
target_compile_options(marklaunch_core PRIVATE ${sanitizers}
                       $<$<BOOL:${fuzzing}>:-fsanitize=fuzzer-no-link>)

require_googletest()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL)

add_executable(host_tests
    tests/host/argument_rules_test.cpp
    tests/host/character_cells_test.cpp
    tests/host/command_tail_test.cpp
    tests/host/date_time_text_test.cpp
    tests/host/errno_codes_test.cpp
    tests/host/file_names_test.cpp
    tests/host/key_classification_test.cpp
    tests/host/launcher_options_test.cpp
    tests/host/marker_path_test.cpp
    tests/host/marker_text_test.cpp
    tests/host/path_prefix_test.cpp
    tests/host/program_path_test.cpp
    tests/host/status_decision_test.cpp
    tests/host/status_options_test.cpp
    tests/host/status_report_test.cpp
    tests/host/system_errors_test.cpp
    tests/host/terminal_keys_test.cpp
    tests/host/terminal_text_test.cpp
    tests/host/unicode_text_test.cpp
)
target_link_libraries(host_tests PRIVATE marklaunch_core GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(host_tests TEST_PREFIX host. NO_PRETTY_VALUES)

# The sources follow the repository's .clang-format.
find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
    add_test(NAME format.check
        COMMAND ${CMAKE_SOURCE_DIR}/tests/support/check-format.sh ${CLANG_FORMAT}
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endif()

# Includes reach down a floor or across a room, never up, never from one program into the other.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME layout.rooms
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/support/check-rooms.py
            ${CMAKE_SOURCE_DIR})
# The users' README: the install commands near its top, no developer's term up to the status
# program, its two set-up commands real ones.
add_test(NAME layout.readme
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/support/check-readme.py
            ${CMAKE_SOURCE_DIR})

if(fuzzing)
    add_executable(command_tail_fuzz tests/fuzz/command_tail_fuzz.cpp)
    target_link_libraries(command_tail_fuzz PRIVATE marklaunch_core)
    target_link_options(command_tail_fuzz PRIVATE -fsanitize=fuzzer)
    set(MARKLAUNCH_FUZZ_SECONDS 60 CACHE STRING "How long the test run fuzzes")
    add_test(NAME fuzz.command-tail
        COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-fuzzer.sh $<TARGET_FILE:command_tail_fuzz>
                ${MARKLAUNCH_FUZZ_SECONDS} ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus
                ${CMAKE_BINARY_DIR}/fuzz-corpus)
    set_tests_properties(fuzz.command-tail PROPERTIES TIMEOUT 900)

    add_executable(argument_split_fuzz tests/fuzz/argument_split_fuzz.cpp)
    target_link_libraries(argument_split_fuzz PRIVATE marklaunch_core)
    target_link_options(argument_split_fuzz PRIVATE -fsanitize=fuzzer)
    add_test(NAME fuzz.argument-split
        COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-fuzzer.sh $<TARGET_FILE:argument_split_fuzz>
                ${MARKLAUNCH_FUZZ_SECONDS} ${CMAKE_SOURCE_DIR}/tests/fuzz/argument-corpus
                ${CMAKE_BINARY_DIR}/argument-fuzz-corpus)
    set_tests_properties(fuzz.argument-split PROPERTIES TIMEOUT 900)
endif()
