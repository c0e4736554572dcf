# Sanitizer and fuzzing builds.
#
#   ORVA_SANITIZE=address,undefined  every target (libraries, programs, tests)
#       is compiled and linked with these sanitizers; an error stops the
#       program (-fno-sanitize-recover=all), so a memory error fails a test.
#   ORVA_BUILD_FUZZ=ON  (clang only) adds coverage instrumentation for
#       libFuzzer to everything and builds the fuzz targets of tests/fuzz.
#       Usually with ORVA_SANITIZE=address,undefined.
#
# Qt, OpenSSL and the other system libraries are not instrumented; the
# sanitizers still see every access our code makes to their memory.
set(ORVA_SANITIZE "" CACHE STRING "Comma-separated sanitizers for every target (e.g. address,undefined)")
option(ORVA_BUILD_FUZZ "Build the libFuzzer targets of tests/fuzz (clang only)" OFF)

if(ORVA_SANITIZE)
  add_compile_options(-fsanitize=${ORVA_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVA_SANITIZE})
endif()

if(ORVA_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVA_BUILD_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage for the fuzzer in every object; the fuzzer's own main is linked
  # into the fuzz targets only (orva_add_fuzz_target).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
