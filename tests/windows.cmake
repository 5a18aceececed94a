# The tests of the Windows build (included by tests/CMakeLists.txt when cross-building
# for Windows): every portable test program, against the same libraries and the
# scripted terminal, with GoogleTest built from its sources for Windows. Left out:
# the POSIX terminal's tests, and those that read bytes back through libvterm (no
# Windows build of it here): the renderer's and the bench's fewest-bytes yardstick's.
# A new test of either kind joins the list below. Each program is one test, run under
# wine (the toolchain's emulator) by scripts/wine-tests.
set(MORVEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${MORVEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
add_library(morvel_test_support STATIC ${support_sources})
target_include_directories(morvel_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(morvel_test_support PUBLIC morvel_front morvel_world morvel_battle
                                                 morvel_console_internal GTest::gtest
                                         PRIVATE morvel_warnings morvel_sanitizers)

morvel_add_unit_tests(EXCLUDE posix_terminal_test console_render_test fewest_bytes_test)

# The Windows console itself needs a console to run on, which a test runner's pipes
# are not: the Linux tree runs it under wine in a pseudo-terminal.
add_executable(windows_console_test windows/windows_console_test.cpp)
target_link_libraries(windows_console_test PRIVATE morvel_console_internal GTest::gtest_main
                                                   morvel_warnings morvel_sanitizers)

# Changes the console window's size from outside the game, for the wine tests.
add_executable(console_window windows/console_window.cpp)
target_link_libraries(console_window PRIVATE morvel_warnings)
