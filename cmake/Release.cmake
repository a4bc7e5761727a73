# SPDX-License-Identifier: GPL-3.0-or-later
# A release's facts, each written in one place: its version in the project()
# declaration of CMakeLists.txt, and its date in that version's heading of
# CHANGELOG.md ("## 1.1.0 - 2026-12-17"). Included by the build, it sets
# RELEASE_DATE for the manual pages and the AppStream release. Run as a
# script, it prints both for the release scripts, which name files after the
# version and date the Debian changelog:
#
#   cmake -P cmake/Release.cmake        prints "1.1.0 2026-12-17"
#   cmake -DFACTS=links -P cmake/Release.cmake
#                                       prints the project's home and its
#                                       fault tracker, for the installer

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

# The project's home (project()'s HOMEPAGE_URL) and its fault tracker
# (PROJECT_BUGS_URL), read without configuring.
function(declared_links home_out bugs_out)
  file(READ ${release_source_dir}/CMakeLists.txt top)
  if(NOT top MATCHES "\nproject\\([^)]* HOMEPAGE_URL \"([^\"]+)\"")
    message(FATAL_ERROR "CMakeLists.txt declares no project HOMEPAGE_URL")
  endif()
  set(${home_out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  if(NOT top MATCHES "\nset\\(PROJECT_BUGS_URL \"([^\"]+)\"\\)")
    message(FATAL_ERROR "CMakeLists.txt sets no PROJECT_BUGS_URL")
  endif()
  set(${bugs_out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND FACTS STREQUAL "links")
  declared_links(home bugs)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${home} ${bugs}")
elseif(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  declared_version(version)
  release_date(${version} date)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version} ${date}")
else()
  release_date(${PROJECT_VERSION} RELEASE_DATE)
endif()
