# The memory scan against real running stand-in programs (Windows test build): one with a window
# that closes on request, one without a window that ignores it.
if(SUITE_WINE_TESTS)
  foreach(kind IN ITEMS window nowindow)
    add_executable(memory_standin_${kind} WIN32 ${CMAKE_CURRENT_SOURCE_DIR}/memory_standin_win.cpp)
    target_link_libraries(memory_standin_${kind} PRIVATE suite_flags)
  endforeach()
  target_compile_definitions(memory_standin_window PRIVATE STANDIN_WINDOW=1)
  target_compile_definitions(memory_standin_nowindow PRIVATE STANDIN_WINDOW=0)
  suite_gtest(memory_scan_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/memory_scan_win_test.cpp
              LIBS tarnex_engine)
  add_dependencies(memory_scan_test memory_standin_window memory_standin_nowindow)
endif()
