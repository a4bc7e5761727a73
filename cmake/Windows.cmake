# The Windows build: every program is one .exe with nothing beside it, linked
# statically against Qt and the MinGW runtime, and its tests run under Wine.

add_link_options(-static $<$<CONFIG:Release>:-s>)

# Debian packages GoogleTest for Linux only, but ships its source: build it
# with the same compiler as the tests.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source tree")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
endif()

# One CTest test per test program: starting a Windows process under Wine
# costs far more than the test cases themselves. The offscreen platform is
# linked in so that the widget tests need no display.
function(windows_test target)
  qt_import_plugins(${target} INCLUDE Qt6::QOffscreenIntegrationPlugin)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES ENVIRONMENT
    "QT_QPA_PLATFORM=offscreen;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endfunction()
