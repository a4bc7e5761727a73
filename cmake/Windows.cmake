# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows build: every program is one .exe with nothing beside it, linked
# statically against Qt and the MinGW runtime, and its tests run under Wine.

# Every function and datum in a section of its own, as in the Qt archive we
# link, so that the linker keeps only what something uses; and no time stamp
# in the headers, so that the same source gives the same .exe.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-static -Wl,--gc-sections -Wl,--no-insert-timestamp $<$<CONFIG:Release>:-s>)

# Debian packages GoogleTest for Linux only, but ships its source: build it
# with the same compiler as the tests.
if(BUILD_TESTING)
  set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  target_compile_options(gtest PRIVATE -O1)  # as the tests' own code (test_main)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
  endif()
endif()

# One CTest test per test program: starting a Windows process under Wine
# costs far more than the test cases themselves. The widget tests run on the
# offscreen platform, linked in, so that they need no display. On Windows it
# draws text with FreeType from the fonts of one folder: the Liberation fonts
# the Linux tests use. Wine hands QT_* variables to Windows programs only
# when they are spelt WINEQT_*.
set(TEST_FONT_DIR /usr/share/fonts/truetype/liberation2 CACHE PATH
    "Fonts for the widget tests on the offscreen platform")
function(windows_test target)
  qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  add_test(NAME ${target} COMMAND ${target})
  windows_test_environment(${target})
endfunction()

function(windows_test_environment test)
  set_tests_properties(${test} PROPERTIES ENVIRONMENT
    "WINEQT_QPA_PLATFORM=offscreen;WINEQT_QPA_FONTDIR=Z:${TEST_FONT_DIR};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()

# The unit tests of every tests/<Unit>Test.cpp in one program, UnitTests.exe:
# each program here links all of Qt statically, which takes longer than
# compiling a test file. Each file is still a test of its own, <Unit>Test,
# which runs only that file's tests (TestMain's --tests-of) in a process of
# its own, as when it was a program of its own.
function(windows_unit_test test)
  set_property(GLOBAL APPEND PROPERTY WINDOWS_UNIT_TESTS ${test})
  set_property(GLOBAL APPEND PROPERTY WINDOWS_UNIT_TEST_LIBRARIES ${ARGN})
endfunction()

function(windows_unit_tests)
  get_property(tests GLOBAL PROPERTY WINDOWS_UNIT_TESTS)
  get_property(libraries GLOBAL PROPERTY WINDOWS_UNIT_TEST_LIBRARIES)
  get_property(needed GLOBAL PROPERTY WINDOWS_UNIT_TESTS_NEED)
  list(REMOVE_DUPLICATES libraries)
  list(TRANSFORM tests PREPEND tests/ OUTPUT_VARIABLE sources)
  list(TRANSFORM sources APPEND .cpp)
  add_executable(UnitTests ${sources})
  target_link_libraries(UnitTests PRIVATE test_main ${libraries})
  precompiled_headers(test_main UnitTests)
  if(needed)
    add_dependencies(UnitTests ${needed})
  endif()
  qt_import_plugins(UnitTests INCLUDE Qt6::QOffscreenIntegrationPlugin)
  foreach(test IN LISTS tests)
    add_test(NAME ${test} COMMAND UnitTests --tests-of=${test}.cpp)
    windows_test_environment(${test})
  endforeach()
endfunction()
