# The Windows program and its tests.

# ANSI calls only: no UNICODE anywhere. Windows XP's API level, so that a call that XP lacks does
# not compile; both architectures build against the same level.
add_compile_definitions(_WIN32_WINNT=0x0501 WINVER=0x0501)
add_compile_options(-ffunction-sections -fdata-sections)
# Nothing of libstdc++, libgcc or winpthread as a DLL: the exe imports only Windows' own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)
# The header names XP as the oldest system, as XP-targeting exes do: 5.1 on x86, 5.2 for XP's x64
# edition. The loader refuses an exe whose subsystem version is newer than the system; the product
# check holds the header and the imports to XP.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(xp_minor_version 1)
else()
    set(xp_minor_version 2)
endif()
add_link_options(-Wl,--major-subsystem-version,5,--minor-subsystem-version,${xp_minor_version}
                 -Wl,--major-os-version,5,--minor-os-version,${xp_minor_version})

add_library(marklaunch_services STATIC
    ${marklaunch_shared_sources}
    launcher/executable_path_windows.cpp
    launcher/local_clock_windows.cpp
    launcher/outside_endings_windows.cpp
    platform/startup_hardening_windows.cpp
    services/console/console_output_windows.cpp
    services/console/key_wait_windows.cpp
    services/files/error_state_windows.cpp
    services/files/file_deletion_windows.cpp
    services/files/file_output_windows.cpp
    services/files/guarded_call_windows.cpp
    services/files/long_path_windows.cpp
    services/process/run_and_wait_windows.cpp
)
target_link_libraries(marklaunch_services PUBLIC marklaunch_core ole32 user32)

# The manifest and version information, from the project's version: each program's in a folder
# of its own, since the resource script includes the manifest by its name.
enable_language(RC)
set(MARKLAUNCH_FILE_VERSION ${PROJECT_VERSION}.0)
function(add_program_resources program description)
    set(MARKLAUNCH_PROGRAM ${program})
    set(MARKLAUNCH_DESCRIPTION ${description})
    set(resources ${CMAKE_CURRENT_BINARY_DIR}/resources/${program})
    configure_file(launcher/resources/marklaunch.manifest ${resources}/marklaunch.manifest @ONLY)
    configure_file(launcher/resources/marklaunch.rc.in ${resources}/marklaunch.rc @ONLY)
    # The resource script includes the manifest, which the compiler's dependency scan does not see.
    set_source_files_properties(${resources}/marklaunch.rc PROPERTIES
        OBJECT_DEPENDS ${resources}/marklaunch.manifest)
    target_sources(${program} PRIVATE ${resources}/marklaunch.rc)
    target_include_directories(${program} PRIVATE ${resources})
    # Stripped and without a link time stamp: the same sources give the same bytes.
    target_link_options(${program} PRIVATE -s -Wl,--no-insert-timestamp)
endfunction()

add_executable(marklaunch launcher/main_windows.cpp)
target_link_libraries(marklaunch PRIVATE marklaunch_services)
add_program_resources(marklaunch "Starts a program and marks it as running while it runs")

# The second program: tells a live marker from a stale one.
add_library(marklaunch_status_services STATIC
    services/console/standard_output.cpp
    services/files/file_inspection_windows.cpp
    services/files/folder_listing_windows.cpp
    services/files/system_text_windows.cpp
    services/process/process_list_windows.cpp
    services/process/time_zone_windows.cpp
    status/run_status.cpp
    status/system_evidence_windows.cpp
)
target_link_libraries(marklaunch_status_services PUBLIC marklaunch_core)
add_executable(marklaunch-status status/main_windows.cpp)
target_link_libraries(marklaunch-status PRIVATE marklaunch_status_services marklaunch_services)
target_compile_definitions(marklaunch-status PRIVATE MARKLAUNCH_VERSION="${PROJECT_VERSION}")
add_program_resources(marklaunch-status "Tells whether a marklaunch marker is live or stale")

# The i686 test programs for the emulated machine: their own build, with only the guest batch.
if(MARKLAUNCH_GUEST_TESTS)
    add_subdirectory(tests/guest)
    return()
endif()

add_test(NAME product.binary-${CMAKE_SYSTEM_PROCESSOR}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/check-product.sh ${CMAKE_OBJDUMP} ${CMAKE_RC_COMPILER}
            $<TARGET_FILE:marklaunch> ${CMAKE_SYSTEM_PROCESSOR} ${PROJECT_VERSION}
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
add_test(NAME product.status-binary-${CMAKE_SYSTEM_PROCESSOR}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/check-product.sh ${CMAKE_OBJDUMP} ${CMAKE_RC_COMPILER}
            $<TARGET_FILE:marklaunch-status> ${CMAKE_SYSTEM_PROCESSOR} ${PROJECT_VERSION}
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})

if(MARKLAUNCH_WINDOWS_TESTS)
    add_subdirectory(tests/windows)
    add_subdirectory(bench)
endif()

# The release: the 32-bit exes, the README and the license, as a zip.
install(TARGETS marklaunch marklaunch-status RUNTIME DESTINATION .)
install(FILES README.md LICENSE DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(package_name marklaunch-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_PACKAGE_FILE_NAME ${package_name})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

add_test(NAME product.package-${CMAKE_SYSTEM_PROCESSOR}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/check-package.sh ${CMAKE_BINARY_DIR}
            ${package_name}.zip)
add_test(NAME product.reproducible-${CMAKE_SYSTEM_PROCESSOR}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/check-reproducible.sh ${CMAKE_SOURCE_DIR}
            ${CMAKE_TOOLCHAIN_FILE} ${MINGW_THREADS})
set_tests_properties(product.reproducible-${CMAKE_SYSTEM_PROCESSOR} PROPERTIES TIMEOUT 3600)
