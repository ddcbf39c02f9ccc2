# The shipped 32-bit build: deliverables and Windows tools. Where the kernel runs 32-bit code,
# scripts/build.sh turns SUITE_WINE_TESTS on and every Windows test runs against these binaries in
# 32-bit prefixes too; elsewhere only the x86-64 build (mingw-x86_64.cmake) runs them.
set(SUITE_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(SUITE_WINE_TESTS OFF CACHE BOOL "Build and register the Wine tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../harness/winerun)
