# Tests of the definitions, the clean list and the settings (registered from
# scanner/scan/CMakeLists.txt).
suite_gtest(engine_defs_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/dir_tokens_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/clean_list_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/options_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/load_database_test.cpp
  LIBS tarnex_engine)
