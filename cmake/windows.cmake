# The Windows program and its tests.

# ANSI calls only: no UNICODE anywhere. Vista's API level is enough for every call made.
add_compile_definitions(_WIN32_WINNT=0x0600 WINVER=0x0600)
add_compile_options(-ffunction-sections -fdata-sections)
# Nothing of libstdc++, libgcc or winpthread as a DLL: the exe imports only Windows' own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++ -Wl,--gc-sections)

add_library(marklaunch_services STATIC
    launcher/executable_path.cpp
    launcher/local_clock.cpp
    launcher/run_launcher.cpp
    services/console/console_output.cpp
    services/console/key_wait.cpp
    services/files/error_state.cpp
    services/files/file_deletion.cpp
    services/files/file_output.cpp
    services/files/guarded_call.cpp
    services/process/run_and_wait.cpp
)
target_link_libraries(marklaunch_services PUBLIC marklaunch_core ole32 user32)

add_executable(marklaunch launcher/main.cpp)
target_link_libraries(marklaunch PRIVATE marklaunch_services)
target_link_options(marklaunch PRIVATE -s)

add_test(NAME product.binary-${CMAKE_SYSTEM_PROCESSOR}
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/check-product.sh ${CMAKE_OBJDUMP}
            $<TARGET_FILE:marklaunch> ${CMAKE_SYSTEM_PROCESSOR})

if(MARKLAUNCH_WINDOWS_TESTS)
    add_subdirectory(tests/windows)
endif()
