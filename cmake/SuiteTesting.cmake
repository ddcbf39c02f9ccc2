# Test registration for both builds.
#
#   suite_gtest(TARGET SOURCES... [LIBS ...] [PREFIXES win98 nt] [LABELS ...])
#
# Builds a googletest executable. Natively its cases are discovered one by one (label "native").
# In a Windows build with SUITE_WINE_TESTS (always the x86-64 build; the shipped 32-bit build
# wherever the kernel runs 32-bit code) the executable runs under Wine once per prefix named in
# PREFIXES (default: both), labelled "win98" / "nt"; each prefix run is a test of its own.
#
#   suite_wine_test(NAME COMMAND... [PREFIXES ...] [LABELS ...])
#
# Any command run under Wine in the given prefixes (a GUI driver, a script).

set(SUITE_WINE_ROOT "${CMAKE_BINARY_DIR}/../wine" CACHE PATH "Folder holding the cached Wine prefixes")
get_filename_component(SUITE_WINE_ROOT "${SUITE_WINE_ROOT}" ABSOLUTE)

# googletest is built from source with each build (a cross build needs it compiled for the
# target): SUITE_GTEST_SOURCE, else the source package's usual places.
set(SUITE_GTEST_SOURCE "" CACHE PATH "googletest source folder (holding googletest/)")
if(NOT TARGET gtest)
  if(NOT SUITE_GTEST_SOURCE)
    find_path(SUITE_GTEST_FOUND googletest/CMakeLists.txt
              PATHS /usr/src/googletest /usr/local/src/googletest /usr/src/gtest
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT SUITE_GTEST_FOUND)
      message(FATAL_ERROR "googletest sources not found: install the googletest package "
                          "(scripts/setup.sh does) or set -DSUITE_GTEST_SOURCE=<folder>")
    endif()
    set(SUITE_GTEST_SOURCE ${SUITE_GTEST_FOUND})
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${SUITE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
  if(WIN32)
    # The win32 thread model's library has no std::mutex: see harness/gtest_notification.h.
    target_compile_options(gtest PUBLIC "SHELL:-include ${CMAKE_SOURCE_DIR}/harness/gtest_notification.h")
  endif()
endif()
include(GoogleTest)

# The shipped 32-bit build runs its tests in 32-bit prefixes of their own ("win98-32", "nt-32");
# SUITE_PREFIX keeps the platform's name ("win98", "nt") either way.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(SUITE_PREFIX_SUFFIX "-32")
else()
  set(SUITE_PREFIX_SUFFIX "")
endif()

function(suite_wine_env out prefix)
  set(${out}
      "WINEPREFIX=${SUITE_WINE_ROOT}/${prefix}${SUITE_PREFIX_SUFFIX}" "WINEDEBUG=-all" "SUITE_PREFIX=${prefix}"
      "SUITE_ARTIFACTS=Z:${CMAKE_BINARY_DIR}/artifacts"
      PARENT_SCOPE)
endfunction()

# Tests that put windows on the shared display (label "gui") run one at a time: focus and
# foreground changes of one would disturb another.
function(suite_gui_lock test labels)
  if("gui" IN_LIST labels)
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK display)
  endif()
endfunction()

# Every Windows test program imports the Windows 9x personality (harness/ninex), which makes the
# functions 9x only stubs fail in the win98 prefixes as they do on Windows 98.
function(suite_ninex target)
  if(WIN32 AND TARGET ninex_personality)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:ninex_use>)
    target_link_libraries(${target} PRIVATE ninex_personality)
  endif()
endfunction()

function(suite_gtest target)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PREFIXES;LABELS" ${ARGN})
  if(NOT A_PREFIXES)
    set(A_PREFIXES win98 nt)
  endif()
  if(WIN32 AND NOT SUITE_WINE_TESTS)
    return()
  endif()
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LIBS} gtest gtest_main suite_flags)
  suite_ninex(${target})
  if(WIN32)
    foreach(p IN LISTS A_PREFIXES)
      add_test(NAME ${target}.${p} COMMAND ${CMAKE_SOURCE_DIR}/harness/winerun $<TARGET_FILE:${target}>
               --gtest_color=no)
      suite_wine_env(env ${p})
      set_tests_properties(${target}.${p} PROPERTIES LABELS "${p};${A_LABELS}" ENVIRONMENT "${env}"
                           TIMEOUT 300)
      suite_gui_lock(${target}.${p} "${A_LABELS}")
    endforeach()
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${target}." PROPERTIES LABELS "native;${A_LABELS}"
                         DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

function(suite_wine_test name)
  cmake_parse_arguments(A "" "" "COMMAND;PREFIXES;LABELS" ${ARGN})
  if(NOT A_PREFIXES)
    set(A_PREFIXES win98 nt)
  endif()
  if(NOT SUITE_WINE_TESTS)
    return()
  endif()
  foreach(p IN LISTS A_PREFIXES)
    add_test(NAME ${name}.${p} COMMAND ${CMAKE_SOURCE_DIR}/harness/winerun ${A_COMMAND})
    suite_wine_env(env ${p})
    set_tests_properties(${name}.${p} PROPERTIES LABELS "${p};${A_LABELS}" ENVIRONMENT "${env}"
                         TIMEOUT 300)
    suite_gui_lock(${name}.${p} "${A_LABELS}")
  endforeach()
endfunction()

#   suite_fuzzer(NAME SOURCES... [LIBS ...] [RUNS n] [SEEDS dir] [DICT file] [MAX_LEN n]
#                [RATE n] [OPTIONS -flag=value ...])
#
# A libFuzzer target (sanitize build only). The test command runs it for a bounded number of
# inputs (RUNS, default 20000), starting from the seed inputs in SEEDS (kept in the source tree and
# never written to) with the dictionary DICT; scripts/fuzz-long.sh runs the same binaries for
# longer with the same seeds and dictionary, which it finds in <build>/fuzz/NAME.args.
# MAX_LEN (default 65536) is the longest input the fuzzer makes: fitted to the format, it keeps
# the fuzzer from spending its time on inputs longer than any structure they could reach.
# OPTIONS are further libFuzzer flags, used by the test and by fuzz-long.sh alike. RATE is the
# number of inputs a second of processor time the fuzzer is meant to reach (sanitizers, one core,
# its kept corpus): fuzz-long.sh prints it beside the rate it measures (<build>/fuzz/NAME.rate);
# nothing fails on it.
#
# Every fuzzer also runs with the flags and sanitizer settings below (fuzz-long.sh reads the
# settings from <build>/fuzz/NAME.env):
# - libFuzzer's entropic schedule counts as rare every feature seen fewer times than a threshold
#   (default 255) and trims that list only when a new feature turns up. Started on a kept corpus,
#   all of its thousands of features are rare at once, the list stays that long while nothing new
#   is found, and it is searched for each feature of each input: over half of the store fuzzer's
#   time. A threshold of 1 leaves the schedule its 100 rarest features (its own default number)
#   and the search short; from the seeds alone it reaches as much coverage in as many inputs.
# - ASan records no stack at each allocation and release (malloc_context_size=0): a fifth more
#   inputs a second for the store reader. The cost: a use-after-free, double-free or leak report
#   shows where the bad access happened (or nothing, for a leak) but not where the block was
#   allocated and freed; run the fuzzer binary on the saved crash input without these settings
#   (plainly, as `bin/NAME crash-file`) for the full report.
# - ASan holds back 64 MB of freed blocks from reuse rather than 256 MB (quarantine_size_mb): no
#   change in speed, a third of the memory (the store fuzzers peaked at 440 MB). A use after free
#   is still caught while less than 64 MB has been freed since, many inputs' worth here.
#
# The code a fuzzer steers by (its own sources, and a library's copy built for fuzzing such as
# tarnex_store_fuzzcov, which links suite_fuzz_flags after suite_flags) is compiled as below:
# - Without UBSan's alignment, pointer-overflow and vptr checks. This compiler traces every
#   integer comparison for the fuzzer, a check's own included: alignment and pointer-overflow test
#   each pointer the code forms or uses, vptr compares a hash of each polymorphic object's type on
#   every member access. In the store reader they made five in eight of the traced comparisons
#   and three in ten of the edges, filled the fuzzer's comparison table with addresses and
#   hashes, and cost a fifth of its time. ASan still catches any access out of bounds that such
#   a pointer leads to and any use of a dead object; the one downcast of the fuzzed code (to a
#   file stream) lies on the file path, which no fuzzer takes. The sanitize build's tests keep
#   all three.
# - With the standard library's out-of-line code (vector growth, string building, sorting) left
#   out of the coverage (fuzz_coverage_ignore.txt): its edges tell nothing about the input that
#   the calling code's edges do not; they were a fifth of the store fuzzer's counters.
set(SUITE_FUZZ_FLAGS -entropic_feature_frequency_threshold=1)
set(SUITE_FUZZ_ENV ASAN_OPTIONS=malloc_context_size=0:quarantine_size_mb=64)
if(SUITE_FUZZ AND NOT WIN32 AND NOT TARGET suite_fuzz_flags)
  add_library(suite_fuzz_flags INTERFACE)
  target_compile_options(suite_fuzz_flags INTERFACE -fno-sanitize=alignment,pointer-overflow,vptr
    -fsanitize-coverage-ignorelist=${CMAKE_CURRENT_LIST_DIR}/fuzz_coverage_ignore.txt)
endif()
function(suite_fuzzer name)
  cmake_parse_arguments(A "" "RUNS;SEEDS;DICT;MAX_LEN;RATE" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(NOT SUITE_FUZZ OR WIN32)
    return()
  endif()
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  if(NOT A_MAX_LEN)
    set(A_MAX_LEN 65536)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} suite_flags suite_fuzz_flags)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(extra -max_len=${A_MAX_LEN} ${SUITE_FUZZ_FLAGS} ${A_OPTIONS})
  if(A_DICT)
    get_filename_component(dict "${A_DICT}" ABSOLUTE)
    list(APPEND extra "-dict=${dict}")
  endif()
  if(A_SEEDS)
    get_filename_component(seeds "${A_SEEDS}" ABSOLUTE)
    file(GLOB seed_files CONFIGURE_DEPENDS "${seeds}/*")
    list(JOIN seed_files "," seed_list)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.seeds "${seed_list}")
    list(APPEND extra "-seed_inputs=@${CMAKE_BINARY_DIR}/fuzz/${name}.seeds")
  endif()
  list(JOIN extra "\n" args)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.args "${args}\n")
  list(JOIN SUITE_FUZZ_ENV "\n" env)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.env "${env}\n")
  if(A_RATE)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.rate "${A_RATE}\n")
  else()
    file(REMOVE ${CMAKE_BINARY_DIR}/fuzz/${name}.rate)
  endif()
  add_test(NAME fuzz.${name} COMMAND ${name} -runs=${A_RUNS} -seed=1 ${extra})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS "fuzz" TIMEOUT 600
                       ENVIRONMENT "${SUITE_FUZZ_ENV}")
  set_property(GLOBAL APPEND PROPERTY SUITE_FUZZERS ${name})
endfunction()

#   suite_dll_exports(TARGET DEFFILE)
#
# In the Windows builds: a test that the DLL built by TARGET exports exactly the names DEFFILE
# lists (decorated names included). Every DLL that ships calls this beside add_library.
function(suite_dll_exports target def)
  if(NOT WIN32)
    return()
  endif()
  get_filename_component(def "${def}" ABSOLUTE)
  add_test(NAME exports.${target}
           COMMAND ${CMAKE_SOURCE_DIR}/harness/check_exports.sh $<TARGET_FILE:${target}> ${def}
                   ${SUITE_MINGW_ARCH}-w64-mingw32-objdump)
  set_tests_properties(exports.${target} PROPERTIES LABELS "exports")
endfunction()
