# Test build for Windows: the same sources as the shipped 32-bit build, for x86-64, so that Wine's
# 64-bit loader runs every Windows test here (see harness/winerun).
set(SUITE_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(SUITE_WINE_TESTS ON CACHE BOOL "Build and register the Wine tests")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../harness/winerun)
