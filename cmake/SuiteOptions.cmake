# Compiler flags shared by every target of the suite.
option(SUITE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(SUITE_FUZZ "Build the libFuzzer targets (clang only)" OFF)

add_library(suite_flags INTERFACE)
target_compile_options(suite_flags INTERFACE -Wall -Wextra -Wno-unused-parameter
                       $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)
if(WIN32)
  # ANSI interfaces throughout; the product targets Windows 95 / NT 4 and later.
  target_compile_definitions(suite_flags INTERFACE _WIN32_WINNT=0x0501 WINVER=0x0501 _WIN32_IE=0x0500
                             NOMINMAX WIN32_LEAN_AND_MEAN)
endif()
if(SUITE_SANITIZE)
  target_compile_options(suite_flags INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all
                         -fno-omit-frame-pointer)
  target_link_options(suite_flags INTERFACE -fsanitize=address,undefined)
endif()
