# The compiler's flags for the project's own code, as interface targets linked
# privately: the warnings and the sanitizers by each of its targets (the game's
# libraries and program, the tests, the benchmarks, the fuzz targets and the tools),
# the hardening by the game's libraries and program alone. Libraries built from their
# sources in the tree (GoogleTest in the Windows build) keep their own flags.
# Included once from the top-level CMakeLists.txt, before the first target.

# Warnings, and with MORVEL_WERROR (the debug and web presets) as errors. The
# conversions are those that may change a value: to a narrower type, between
# integers and floating point, and (clang only) between signed and unsigned.
add_library(morvel_warnings INTERFACE)
target_compile_options(morvel_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion
                                                 $<$<BOOL:${MORVEL_WERROR}>:-Werror>)

# AddressSanitizer and UndefinedBehaviorSanitizer with MORVEL_SANITIZE (the debug
# preset); with MORVEL_FUZZ the same, and the fuzzer's coverage in every library
# (only the fuzz targets link its main).
add_library(morvel_sanitizers INTERFACE)
if(MORVEL_SANITIZE OR MORVEL_FUZZ)
  target_compile_options(morvel_sanitizers INTERFACE -fsanitize=address,undefined
                                                     -fno-omit-frame-pointer
                                                     -fno-sanitize-recover=all)
  target_link_options(morvel_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(MORVEL_FUZZ)
  target_compile_options(morvel_sanitizers INTERFACE
    -fsanitize=fuzzer-no-link
    -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/coverage-ignore.txt)
endif()

# The hardening a Debian package's program is built with, for the optimised builds of
# the game on a POSIX system: checked buffer calls where the size is known, and the
# relocations read-only once resolved, all at start-up. The sanitizers' and the
# debugger's builds do without (the checks need optimisation). The top-level
# CMakeLists.txt links it into the game's own targets, the ones a player runs; the
# sources of the tests, the benchmarks and the tools are compiled without it.
add_library(morvel_hardening INTERFACE)
if(NOT WIN32 AND NOT EMSCRIPTEN AND NOT MORVEL_SANITIZE AND NOT MORVEL_FUZZ
   AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  target_compile_definitions(morvel_hardening INTERFACE _FORTIFY_SOURCE=2)
  target_link_options(morvel_hardening INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
