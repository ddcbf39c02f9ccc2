# The shipped 32-bit build: deliverables and Windows tools. Its tests run from the x86-64 test
# build (mingw-x86_64.cmake), since this machine's kernel cannot run the 32-bit Wine loader.
set(SUITE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(SUITE_WINE_TESTS OFF CACHE BOOL "Build and register the Wine tests")
