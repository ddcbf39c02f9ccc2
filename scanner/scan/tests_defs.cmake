# Tests of the definitions, the clean list and the settings (registered from
# scanner/scan/CMakeLists.txt).
suite_gtest(engine_defs_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/dir_tokens_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/clean_list_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/options_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/load_database_test.cpp
  LIBS tarnex_engine)

# The loader and the clean list are compiled into the fuzzer itself for coverage, and the store's
# instrumented copy is linked in place of the store library.
suite_fuzzer(load_database_fuzzer
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/load_database_fuzz_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/load_database.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/clean_list.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/dir_tokens.cpp
  LIBS tarnex_store_fuzzcov tarnex_engine
  RUNS 5000
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/load_database
  DICT ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/load_database.dict
  # 4 KB of the text form is over 501 trojans, fingerprints or cleaner lines (the tables' limits);
  # an allocation of 128 MB could only come from a length taken from the file unchecked.
  MAX_LEN 4096
  RATE 2000
  OPTIONS -malloc_limit_mb=128)
