# Project-wide compiler settings applied to every target of ours through cw_options.
add_library(cw_options INTERFACE)
target_compile_options(cw_options INTERFACE
  $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Wunused -Woverloaded-virtual -Wpedantic -Wnull-dereference -Wimplicit-fallthrough>
  $<$<CXX_COMPILER_ID:MSVC>:/W4 /permissive->)
# Tests (CW_TEST set on the target) may name constructor parameters after members.
target_compile_options(cw_options INTERFACE
  $<$<AND:$<CXX_COMPILER_ID:GNU,Clang>,$<NOT:$<BOOL:$<TARGET_PROPERTY:CW_TEST>>>>:-Wshadow>)
if(CW_WERROR)
  target_compile_options(cw_options INTERFACE $<$<CXX_COMPILER_ID:GNU,Clang>:-Werror> $<$<CXX_COMPILER_ID:MSVC>:/WX>)
  # GCC 12 at -O3 reports overlapping copies inside std::string's own inlined code (-Wrestrict)
  # where there are none; they stay warnings so an optimised developer build still succeeds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(cw_options INTERFACE -Wno-error=restrict)
  endif()
endif()
if(CW_SANITIZE)
  target_compile_options(cw_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(cw_options INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(CW_FUZZ)
  # Instrument every library for coverage-guided fuzzing (clang only).
  target_compile_options(cw_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -gline-tables-only)
  target_link_options(cw_options INTERFACE -fsanitize=address,undefined)
endif()
