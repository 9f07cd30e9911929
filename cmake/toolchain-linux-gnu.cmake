# Cross build for Linux with Debian's cross compilers (g++-ARCH-linux-gnu). LINUX_ARCH, the
# target processor as those compilers name it (aarch64), comes from the preset; the build itself
# is the native Linux one (cmake/linux.cmake), unchanged.
set(CMAKE_SYSTEM_NAME Linux)

set(LINUX_ARCH "" CACHE STRING "Target processor of the Linux cross build (aarch64)")
if(NOT LINUX_ARCH)
    message(FATAL_ERROR "LINUX_ARCH is not set: name the target processor (aarch64)")
endif()
# Checks that CMake compiles in a project of its own read this file again: give them the target.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LINUX_ARCH)
set(CMAKE_SYSTEM_PROCESSOR ${LINUX_ARCH})

set(LINUX_TRIPLET ${LINUX_ARCH}-linux-gnu)
set(CMAKE_C_COMPILER ${LINUX_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LINUX_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${LINUX_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
