# SPDX-License-Identifier: GPL-3.0-or-later
# A release's facts, each written in one place: its version in the project()
# declaration of CMakeLists.txt, and its date in that version's heading of
# CHANGELOG.md ("## 1.1.0 - 2026-12-17"). Included by the build, it sets
# RELEASE_DATE for the manual pages and the AppStream release. Run as a
# script, it prints both for the release scripts, which name files after the
# version and date the Debian changelog:
#
#   cmake -P cmake/Release.cmake        prints "1.1.0 2026-12-17"

set(release_source_dir ${CMAKE_CURRENT_LIST_DIR}/..)

# The date of VERSION's heading in CHANGELOG.md: a version without an entry
# cannot be built, so that no release goes out undated or unexplained.
function(release_date version out)
  string(REPLACE "." "\\." version_pattern ${version})
  file(STRINGS ${release_source_dir}/CHANGELOG.md headings REGEX "^## ")
  foreach(heading IN LISTS headings)
    if(heading MATCHES "^## ${version_pattern} - ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
      set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "CHANGELOG.md has no heading \"## ${version} - YYYY-MM-DD\"")
endfunction()

# The version of the one project() declaration, read without configuring.
function(declared_version out)
  file(READ ${release_source_dir}/CMakeLists.txt top)
  if(NOT top MATCHES "\nproject\\([A-Za-z]+ VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)")
    message(FATAL_ERROR "CMakeLists.txt declares no project VERSION")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  declared_version(version)
  release_date(${version} date)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version} ${date}")
else()
  release_date(${PROJECT_VERSION} RELEASE_DATE)
endif()
