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

if(MARKLAUNCH_LINUX_TESTS)
    add_subdirectory(tests/linux)
endif()
