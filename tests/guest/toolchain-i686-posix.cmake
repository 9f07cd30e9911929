# The i686 test programs: GoogleTest and the tests need std::thread, so the -posix compilers,
# whichever variant the product is built with.
set(MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/mingw-common.cmake)
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
