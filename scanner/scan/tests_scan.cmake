# Tests of the fingerprint, the logs, the folder walk and the scan (registered from
# scanner/scan/CMakeLists.txt).
suite_gtest(engine_scan_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/md5_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/md5_lanes_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/fingerprint_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/session_log_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/scan_texts_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/file_walker_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/scan_engine_test.cpp
  LIBS tarnex_engine)


# The digest is the inner loop of every scan.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/md5.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/md5_lanes.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/fingerprint.cpp
                            PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
