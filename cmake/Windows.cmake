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
  set_tests_properties(${target} PROPERTIES ENVIRONMENT
    "WINEQT_QPA_PLATFORM=offscreen;WINEQT_QPA_FONTDIR=Z:${TEST_FONT_DIR};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()
