# Tests of the archive scan, with archives made by the real tools when the tests are built.
if(WIN32 AND NOT SUITE_WINE_TESTS)
  return()
endif()
set(archive_fixtures ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
add_custom_command(OUTPUT ${archive_fixtures}/.made
  COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/testdata/make_fixtures.py ${archive_fixtures}
          ${CMAKE_SOURCE_DIR}/samples/tree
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
# Where the fixtures are, for the tests of other folders: as the build sees them and as a test
# program does.
set_target_properties(archive_fixtures PROPERTIES FIXTURES_DIR "${archive_fixtures}"
                      FIXTURES_SEEN "${archive_fixtures_seen}")

suite_gtest(archive_test
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archive_reader_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/archive_scan_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/archive_library_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/archive_hiding_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/zip_decode_test.cpp
  LIBS tarnex_archive ZLIB::ZLIB)
if(TARGET archive_test)
  target_compile_definitions(archive_test PRIVATE ARCHIVE_FIXTURES="${archive_fixtures_seen}")
  add_dependencies(archive_test archive_fixtures)
endif()
if(WIN32)
  # A test-only unrar.dll beside the test programs, built from Debian's source at test time.
  add_test(NAME archive_unrar_dll
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/testdata/build_unrar_dll.sh
            ${CMAKE_BINARY_DIR}/bin/unrar.dll ${CMAKE_CURRENT_BINARY_DIR}/unrar-work
            ${SUITE_MINGW_ARCH}-w64-mingw32)
  set_tests_properties(archive_unrar_dll PROPERTIES FIXTURES_SETUP unrar_dll TIMEOUT 1200)
  # No ACE library exists here: a stand-in with the same interface, beside the tests.
  add_library(unace_standin SHARED ${CMAKE_CURRENT_SOURCE_DIR}/testdata/unace_standin_win.cpp)
  target_include_directories(unace_standin PRIVATE ${CMAKE_SOURCE_DIR}/scanner)
  target_link_libraries(unace_standin PRIVATE suite_flags)
  target_link_options(unace_standin PRIVATE -Wl,--kill-at)
  set_target_properties(unace_standin PROPERTIES OUTPUT_NAME unace PREFIX "")
  add_dependencies(archive_test unace_standin)
  # LZX, Quantum and hostile cabinets from Debian's libmspack source (its test data only).
  add_test(NAME archive_cab_samples
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/testdata/fetch_cab_samples.sh
            ${CMAKE_CURRENT_BINARY_DIR}/cab-samples)
  set_tests_properties(archive_cab_samples PROPERTIES FIXTURES_SETUP cab_samples TIMEOUT 600)
  set(archive_cab_samples "Z:${CMAKE_CURRENT_BINARY_DIR}/cab-samples")
  string(REPLACE "/" "\\\\" archive_cab_samples "${archive_cab_samples}")
  target_compile_definitions(archive_test PRIVATE ARCHIVE_CAB_SAMPLES="${archive_cab_samples}")
  foreach(p win98 nt)
    set_tests_properties(archive_test.${p} PROPERTIES FIXTURES_REQUIRED "unrar_dll;cab_samples")
  endforeach()
endif()

# The console scanner with --archives, over archives of the sample trojans and the sample
# definitions, as the program itself (its code in a test program: tools/tarnexscan).
if(WIN32)
  set(archive_sample_db "Z:${CMAKE_BINARY_DIR}/bin/tarnex.cdb")
else()
  set(archive_sample_db "${CMAKE_BINARY_DIR}/bin/tarnex.cdb")
endif()
set(archive_program_finds
  "(games\\.zip: Demo\\.Backdoor FOUND.*downloads\\.arj: Demo\\.Dropper FOUND|downloads\\.arj: Demo\\.Dropper FOUND.*games\\.zip: Demo\\.Backdoor FOUND).*Trojans found: 2")
if(WIN32)
  suite_wine_test(archive_tarnexscan_exe
    COMMAND $<TARGET_FILE:tarnexscan> --archives --db ${archive_sample_db}
            "${archive_fixtures_seen}\\samples")
  foreach(p win98 nt)
    if(TEST archive_tarnexscan_exe.${p})
      set_tests_properties(archive_tarnexscan_exe.${p} PROPERTIES
                           PASS_REGULAR_EXPRESSION "${archive_program_finds}")
    endif()
  endforeach()
else()
  add_test(NAME archive_tarnexscan_program
    COMMAND $<TARGET_FILE:tarnexscan> --archives --db ${archive_sample_db} ${archive_fixtures}/samples)
  set_tests_properties(archive_tarnexscan_program PROPERTIES LABELS native
                       PASS_REGULAR_EXPRESSION "${archive_program_finds}")
endif()

# libFuzzer targets (sanitize build): the readers over hostile bytes, run bounded by ctest.
suite_fuzzer(fuzz_zip_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zip_reader_fuzzer.cpp
             LIBS tarnex_archive RUNS 100000)
suite_fuzzer(fuzz_arj_reader SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/arj_reader_fuzzer.cpp
             LIBS tarnex_archive RUNS 40000)
