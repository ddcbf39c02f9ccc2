# Tests of the archive scan, with archives made by the real tools when the tests are built.
if(WIN32 AND NOT SUITE_WINE_TESTS)
  return()
endif()
set(archive_fixtures ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
add_custom_command(OUTPUT ${archive_fixtures}/.made
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/testdata/make_fixtures.py ${archive_fixtures}
  COMMAND ${CMAKE_COMMAND} -E touch ${archive_fixtures}/.made
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testdata/make_fixtures.py
  COMMENT "Making the archive test fixtures"
  VERBATIM)
add_custom_target(archive_fixtures ALL DEPENDS ${archive_fixtures}/.made)
if(WIN32)
  set(archive_fixtures_seen "Z:${archive_fixtures}")
  string(REPLACE "/" "\\\\" archive_fixtures_seen "${archive_fixtures_seen}")
else()
  set(archive_fixtures_seen "${archive_fixtures}")
endif()

suite_gtest(archive_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_reader_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/archive_scan_test.cpp
  LIBS tarnex_archive)
if(TARGET archive_test)
  target_compile_definitions(archive_test PRIVATE ARCHIVE_FIXTURES="${archive_fixtures_seen}")
  add_dependencies(archive_test archive_fixtures)
endif()
