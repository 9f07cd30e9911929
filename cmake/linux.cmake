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
    services/console/standard_output.cpp
    services/files/error_state_linux.cpp
    services/files/file_deletion_linux.cpp
    services/files/file_output_linux.cpp
    services/files/guarded_call_linux.cpp
    services/process/run_and_wait_linux.cpp
)
target_link_libraries(marklaunch_services PUBLIC marklaunch_core)

add_executable(marklaunch launcher/main_linux.cpp launcher/installed_folder_linux.cpp)
target_link_libraries(marklaunch PRIVATE marklaunch_services)
# The folder that the package installs the programs into (packaging/make-deb.sh puts them in
# /usr/bin): started from there, the launcher would write its marker into it, and refuses.
set(MARKLAUNCH_INSTALLED_FOLDER /usr/bin)
target_compile_definitions(marklaunch PRIVATE
                           MARKLAUNCH_INSTALLED_FOLDER="${MARKLAUNCH_INSTALLED_FOLDER}")
# The version that --version shows: the project's, as in the Windows exe's version resource.
target_compile_definitions(marklaunch PRIVATE MARKLAUNCH_VERSION="${PROJECT_VERSION}")
# The second program: tells a live marker from a stale one.
add_library(marklaunch_status_services STATIC
    services/files/file_inspection_linux.cpp
    services/files/folder_listing_linux.cpp
    services/files/system_text_linux.cpp
    services/process/process_list_linux.cpp
    services/process/time_zone_linux.cpp
    status/run_status.cpp
    status/system_evidence_linux.cpp
)
target_link_libraries(marklaunch_status_services PUBLIC marklaunch_core)
add_executable(marklaunch-status status/main_linux.cpp services/console/standard_output.cpp)
target_link_libraries(marklaunch-status PRIVATE marklaunch_status_services)
target_compile_definitions(marklaunch-status PRIVATE MARKLAUNCH_VERSION="${PROJECT_VERSION}")

# Both programs linked against the system's shared C library, as Debian links its programs, so
# that its security fixes reach them (Debian forbids only the C library linked in). The C++
# runtime (libstdc++, libgcc) is linked in: loading the shared libstdc++ and resolving its
# symbols at start was about a quarter of a launch's time, more than the launcher's own work; the
# few parts the programs use (operator new, the exception runtime) come with the compiler under
# its runtime library exception. Unused code is dropped and the symbols stripped, and the
# compilers' notes too, as Debian's dh_strip leaves a program.
foreach(program marklaunch marklaunch-status)
    target_link_options(${program} PRIVATE -Wl,--gc-sections -s -static-libstdc++ -static-libgcc)
    add_custom_command(TARGET ${program} POST_BUILD
        COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                $<TARGET_FILE:${program}>)
endforeach()

# Debian's build flags for the processor built for (dpkg-buildflags, with every hardening
# feature): fortified calls, the stack protector, a position-independent executable (the
# compiler's default on Debian), relocations read-only and bound at start. Run in the source
# folder, whose path the flags then map to ".".
find_program(DPKG_BUILDFLAGS dpkg-buildflags)
find_program(DPKG_ARCHITECTURE dpkg-architecture)
if(DPKG_BUILDFLAGS AND DPKG_ARCHITECTURE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                    OUTPUT_VARIABLE compiler_target OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${DPKG_ARCHITECTURE} -t ${compiler_target} -q DEB_HOST_ARCH
                    OUTPUT_VARIABLE MARKLAUNCH_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    foreach(kind CPPFLAGS CFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${MARKLAUNCH_DEBIAN_ARCH}
                    DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        separate_arguments(debian_${kind} UNIX_COMMAND "${flags}")
    endforeach()
    foreach(target marklaunch_core marklaunch_services marklaunch marklaunch_status_services
                   marklaunch-status)
        target_compile_options(${target} PRIVATE ${debian_CPPFLAGS} ${debian_CXXFLAGS})
    endforeach()
    target_link_options(marklaunch PRIVATE ${debian_LDFLAGS})
    target_link_options(marklaunch-status PRIVATE ${debian_LDFLAGS})
elseif(MARKLAUNCH_LINUX_PACKAGE)
    message(FATAL_ERROR "dpkg-buildflags and dpkg-architecture (dpkg-dev) are needed to build "
                        "the package as Debian builds its packages")
endif()


# The tests of this build are named after it: linux.*, linux-arm64.*.
if(CMAKE_CROSSCOMPILING)
    set(build_name linux-${CMAKE_SYSTEM_PROCESSOR})
    string(REPLACE aarch64 arm64 build_name ${build_name})
else()
    set(build_name linux)
endif()

# The file's header: the processor as readelf names it, linked against the shared C library,
# position-independent, stripped; and Debian's hardening, as hardening-check finds it.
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
    # Where the emulator finds the program's dynamic loader and shared libraries: the root of
    # Debian's cross C library for that processor (libc6-dev-arm64-cross).
    set(MARKLAUNCH_EMULATOR_ROOT ${CMAKE_FIND_ROOT_PATH} CACHE PATH
        "Library root of the cross-built launcher, for the emulator's -L")
    set(MARKLAUNCH_NATIVE_TESTS ${CMAKE_SOURCE_DIR}/build/linux/linux_tests CACHE FILEPATH
        "The native end-to-end test program (preset linux), run here against this launcher")
    set(shards 4)
    math(EXPR last_shard "${shards} - 1")
    foreach(shard RANGE ${last_shard})
        add_test(NAME ${build_name}.end-to-end-${shard}
            COMMAND ${CMAKE_SOURCE_DIR}/tests/linux/run-emulated.sh ${MARKLAUNCH_EMULATOR}
                    ${MARKLAUNCH_EMULATOR_ROOT} ${MARKLAUNCH_NATIVE_TESTS}
                    $<TARGET_FILE:marklaunch> $<TARGET_FILE:marklaunch-status>)
        set_tests_properties(${build_name}.end-to-end-${shard} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}"
            SKIP_RETURN_CODE 77 TIMEOUT 1800)
    endforeach()
else()
    set(MARKLAUNCH_EMULATOR "")
    set(MARKLAUNCH_EMULATOR_ROOT "")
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
                ${MARKLAUNCH_DEBIAN_ARCH} ${PROJECT_VERSION} ${CMAKE_SOURCE_DIR}/packaging/changelog
                ${CMAKE_SOURCE_DIR})
    add_test(NAME ${build_name}.package-completion
        COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check-completion.sh ${MARKLAUNCH_DEB})
    set_tests_properties(${build_name}.package-completion PROPERTIES SKIP_RETURN_CODE 77)
    add_test(NAME ${build_name}.package-installed
        COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/run-installed-deb.sh ${MARKLAUNCH_DEB}
                ${MARKLAUNCH_EMULATOR} ${MARKLAUNCH_EMULATOR_ROOT})
    set_tests_properties(${build_name}.package-installed PROPERTIES SKIP_RETURN_CODE 77)
    # The installed program started as itself, from the package installed over /usr/bin in a
    # mount namespace of the test's own (as root).
    add_test(NAME ${build_name}.package-installed-program
        COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/run-installed-program.sh ${MARKLAUNCH_DEB}
                ${MARKLAUNCH_EMULATOR} ${MARKLAUNCH_EMULATOR_ROOT})
    set_tests_properties(${build_name}.package-installed-program PROPERTIES SKIP_RETURN_CODE 77)
    # The preset of this build is named as its tests are.
    add_test(NAME ${build_name}.package-reproducible
        COMMAND ${CMAKE_SOURCE_DIR}/tests/packaging/check-deb-reproducible.sh ${CMAKE_SOURCE_DIR}
                ${build_name})
    # Two whole builds: a loaded machine may take many times as long as a quiet one.
    set_tests_properties(${build_name}.package-reproducible PROPERTIES TIMEOUT 3600)
endif()

if(MARKLAUNCH_LINUX_TESTS)
    add_subdirectory(tests/linux)
endif()
