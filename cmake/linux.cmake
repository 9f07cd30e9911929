# The native Linux launcher and its end-to-end tests.

# Each function in its own section, the rules defined before this file included, so that the
# link keeps only what the launcher calls.
add_compile_options(-ffunction-sections -fdata-sections)
target_compile_options(marklaunch_core PRIVATE -ffunction-sections -fdata-sections)

add_library(marklaunch_services STATIC
    ${marklaunch_shared_sources}
    launcher/executable_path_linux.cpp
    launcher/local_clock_linux.cpp
    services/console/console_output_linux.cpp
    services/console/key_wait_linux.cpp
    services/files/error_state_linux.cpp
    services/files/file_deletion_linux.cpp
    services/files/file_output_linux.cpp
    services/files/guarded_call_linux.cpp
    services/process/run_and_wait_linux.cpp
)
target_link_libraries(marklaunch_services PUBLIC marklaunch_core)

add_executable(marklaunch launcher/main_linux.cpp)
target_link_libraries(marklaunch PRIVATE marklaunch_services)
# The version that --version shows: the project's, as in the Windows exe's version resource.
target_compile_definitions(marklaunch PRIVATE MARKLAUNCH_VERSION="${PROJECT_VERSION}")
# Static: loading the shared C++ library costs more than the whole launch does without it (a
# launch through marklaunch costs about 2 direct starts static, 3 with libstdc++ shared). Unused
# code is dropped and the symbols stripped, so that less of the file is mapped at each start.
target_link_options(marklaunch PRIVATE -static -Wl,--gc-sections -s)

# The second program: tells a live marker from a stale one.
add_library(marklaunch_status_services STATIC
    services/files/file_inspection_linux.cpp
    services/process/process_list_linux.cpp
    status/run_status.cpp
)
target_link_libraries(marklaunch_status_services PUBLIC marklaunch_core)
add_executable(marklaunch-status status/main_linux.cpp)
target_link_libraries(marklaunch-status PRIVATE marklaunch_status_services)
target_compile_definitions(marklaunch-status PRIVATE MARKLAUNCH_VERSION="${PROJECT_VERSION}")
# Linked as the launcher is.
target_link_options(marklaunch-status PRIVATE -static -Wl,--gc-sections -s)

# The tests of this build are named after it: linux.*, linux-arm64.*.
if(CMAKE_CROSSCOMPILING)
    set(build_name linux-${CMAKE_SYSTEM_PROCESSOR})
    string(REPLACE aarch64 arm64 build_name ${build_name})
else()
    set(build_name linux)
endif()

# The file's header: the processor as readelf names it, static, stripped.
set(readelf_machine_x86_64 X86-64)
set(readelf_machine_aarch64 AArch64)
add_test(NAME ${build_name}.binary
    COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check-binary.sh $<TARGET_FILE:marklaunch>
            ${readelf_machine_${CMAKE_SYSTEM_PROCESSOR}})
add_test(NAME ${build_name}.status-binary
    COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check-binary.sh $<TARGET_FILE:marklaunch-status>
            ${readelf_machine_${CMAKE_SYSTEM_PROCESSOR}})

if(CMAKE_CROSSCOMPILING)
    # The launcher for another processor runs the native end-to-end tests under Debian's
    # user-mode emulator, in shares that run side by side.
    set(MARKLAUNCH_EMULATOR qemu-${CMAKE_SYSTEM_PROCESSOR}-static CACHE STRING
        "User-mode emulator that runs the cross-built launcher in the tests")
    set(MARKLAUNCH_NATIVE_TESTS ${CMAKE_SOURCE_DIR}/build/linux/linux_tests CACHE FILEPATH
        "The native end-to-end test program (preset linux), run here against this launcher")
    set(shards 4)
    math(EXPR last_shard "${shards} - 1")
    foreach(shard RANGE ${last_shard})
        add_test(NAME ${build_name}.end-to-end-${shard}
            COMMAND ${CMAKE_SOURCE_DIR}/tests/linux/run-emulated.sh ${MARKLAUNCH_EMULATOR}
                    ${MARKLAUNCH_NATIVE_TESTS} $<TARGET_FILE:marklaunch>
                    $<TARGET_FILE:marklaunch-status>)
        set_tests_properties(${build_name}.end-to-end-${shard} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
            SKIP_RETURN_CODE 77 TIMEOUT 600)
    endforeach()
else()
    set(MARKLAUNCH_EMULATOR "")
endif()

if(MARKLAUNCH_LINUX_PACKAGE)
    include(cmake/debian-package.cmake)
    add_test(NAME ${build_name}.manual-page
        COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check-manual-page.sh ${MARKLAUNCH_MANUAL_PAGE}
                ${PROJECT_VERSION})
    add_test(NAME ${build_name}.status-manual-page
        COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check-manual-page.sh
                ${MARKLAUNCH_STATUS_MANUAL_PAGE} ${PROJECT_VERSION} marklaunch-status)
    add_test(NAME ${build_name}.package
        COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check-deb.sh ${MARKLAUNCH_DEB}
                ${MARKLAUNCH_DEBIAN_ARCH} ${PROJECT_VERSION})
    add_test(NAME ${build_name}.package-installed
        COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/run-installed-deb.sh ${MARKLAUNCH_DEB}
                ${MARKLAUNCH_EMULATOR})
    set_tests_properties(${build_name}.package-installed PROPERTIES SKIP_RETURN_CODE 77)
endif()

if(MARKLAUNCH_LINUX_TESTS)
    add_subdirectory(tests/linux)
endif()
