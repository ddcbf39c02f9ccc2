# The drive scan over real drive letters (Windows test build): drive_scan_test.sh gives a
# throwaway copy of each prefix the drives T: and U: and runs the program there.
if(SUITE_WINE_TESTS)
  add_executable(engine_drive_test ${CMAKE_CURRENT_SOURCE_DIR}/drive_scan_win_test.cpp)
  target_link_libraries(engine_drive_test PRIVATE tarnex_engine gtest gtest_main suite_flags)
  suite_ninex(engine_drive_test)
  foreach(p IN ITEMS win98 nt)
    add_test(NAME engine_drive_test.${p}
             COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/drive_scan_test.sh
                     ${CMAKE_BINARY_DIR}/drive-scan/${p} $<TARGET_FILE:engine_drive_test>
                     --gtest_color=no)
    suite_wine_env(env ${p})
    set_tests_properties(engine_drive_test.${p} PROPERTIES LABELS "${p}" ENVIRONMENT "${env}"
                         TIMEOUT 300)
  endforeach()
endif()
