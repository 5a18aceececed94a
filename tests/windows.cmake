# The tests of the Windows build (included by tests/CMakeLists.txt when cross-building
# for Windows, after GoogleTest from its sources and morvel_test_support): every
# portable test program, against the same libraries and the scripted terminal. Left
# out: the POSIX terminal's tests, and those that read bytes back through libvterm (no
# Windows build of it here): the renderer's, the game's words' and the bench's
# fewest-bytes yardstick's. A new test of either kind joins the list below. Each
# program is one test, run under wine (the toolchain's emulator) by scripts/wine-tests.
morvel_add_unit_tests(EXCLUDE posix_terminal_test console_render_test fewest_bytes_test
                              spoken_words_test)

# The Windows console itself needs a console to run on, which a test runner's pipes
# are not: the Linux tree runs it under wine in a pseudo-terminal.
add_executable(windows_console_test windows/windows_console_test.cpp)
target_link_libraries(windows_console_test PRIVATE morvel_console_internal GTest::gtest_main
                                                   morvel_warnings morvel_sanitizers)

# Changes the console window's size from outside the game, for the wine tests.
add_executable(console_window windows/console_window.cpp)
target_link_libraries(console_window PRIVATE morvel_warnings)

# The program's resources as Windows reads them: morvel.exe is the one of this tree.
add_executable(resources_test windows/resources_test.cpp)
target_link_libraries(resources_test PRIVATE GTest::gtest_main version morvel_warnings)
target_compile_definitions(resources_test PRIVATE MORVEL_VERSION="${PROJECT_VERSION}"
                                                  MORVEL_COPYRIGHT="${MORVEL_COPYRIGHT}")
add_dependencies(resources_test morvel)
add_test(NAME resources_test COMMAND resources_test)
