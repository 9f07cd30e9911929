# Cross build for Windows with Debian's mingw-w64. MINGW_ARCH (i686 or x86_64) is set by the
# architecture's own toolchain file before it includes this one.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})

# Debian ships each compiler in two thread variants. win32 brings no thread layer of its own, so
# the exe imports only what Windows itself has had since XP; it has no std::thread or std::mutex.
# posix links winpthread, which has both but needs calls that XP lacks (GetTickCount64): only the
# build with the tests, which start threads, uses it.
set(MINGW_THREADS win32 CACHE STRING "Thread variant of the mingw-w64 compilers: win32 or posix")
set_property(CACHE MINGW_THREADS PROPERTY STRINGS win32 posix)
if(NOT MINGW_THREADS MATCHES "^(win32|posix)$")
    message(FATAL_ERROR "MINGW_THREADS is '${MINGW_THREADS}'; it must be win32 or posix")
endif()
# Checks that CMake compiles in a project of its own read this file again: give them the variant.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MINGW_THREADS)

set(MINGW_TRIPLET ${MINGW_ARCH}-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-${MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-${MINGW_THREADS})
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
