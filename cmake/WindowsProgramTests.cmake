# SPDX-License-Identifier: GPL-3.0-or-later
# Tests of the Windows programs themselves, as users get them. Those that
# xdotool drives with typed keys carry the label typed_keys: ./dev runs them
# once more when they fail, since a loaded machine can make Wine lose a key.
# The two that start a window share one Wine prefix, whose screen settings
# the 144 dpi test changes for its run: one at a time (wine_prefix).

# Hitovia.exe driven under Wine on a virtual screen writes the same waypoint
# file as the Linux program, which ./dev builds first.
set(LINUX_PROGRAMS_DIR ${CMAKE_SOURCE_DIR}/build/bin CACHE PATH
    "The Linux build's programs, for comparing what the two write")
add_test(NAME HitoviaExeEndToEnd
         COMMAND ${CMAKE_SOURCE_DIR}/tests/VirtualScreen.sh 800x600
                 ${CMAKE_SOURCE_DIR}/tests/WindowsEndToEnd.sh $<TARGET_FILE:hitovia>
                 ${LINUX_PROGRAMS_DIR}/hitovia)
set_tests_properties(HitoviaExeEndToEnd PROPERTIES TIMEOUT 600 RESOURCE_LOCK wine_prefix
  LABELS typed_keys ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

# Hitovia.exe on a screen of 144 dpi (a display scaled by 150 %), in the same
# Wine prefix: its window drawn for that screen.
add_test(NAME HitoviaExeAt144Dpi
         COMMAND ${CMAKE_SOURCE_DIR}/tests/VirtualScreen.sh 1280x800
                 ${CMAKE_SOURCE_DIR}/tests/WindowsScaleTest.sh $<TARGET_FILE:hitovia>)
set_tests_properties(HitoviaExeAt144Dpi PROPERTIES TIMEOUT 300 RESOURCE_LOCK wine_prefix
  LABELS typed_keys ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

# Each program is one file that users download. The limit is what they
# measure (13.02 MB for Hitovia and 13.04 MB for Partivia, with expat, zlib's
# inflate for KMZ and the KML reader, their windows compiled for size,
# against a Qt without the parts no window of ours uses) and a small margin:
# a change that pulls a large part of Qt back in fails here rather than going
# unnoticed.
set(PROGRAM_SIZE_LIMIT 13100000)
add_test(NAME ProgramSizes
         COMMAND ${CMAKE_COMMAND} -DLIMIT=${PROGRAM_SIZE_LIMIT}
                 "-DFILES=$<TARGET_FILE:hitovia>;$<TARGET_FILE:partivia>"
                 -P ${CMAKE_SOURCE_DIR}/tests/ProgramSizeTest.cmake)

# The console companions start the programs and wait: Windows' own
# libraries only (18 KB each). A limit far below any Qt.
add_test(NAME CompanionSizes
         COMMAND ${CMAKE_COMMAND} -DLIMIT=65536
                 "-DFILES=$<TARGET_FILE:hitovia_console>;$<TARGET_FILE:partivia_console>"
                 -P ${CMAKE_SOURCE_DIR}/tests/ProgramSizeTest.cmake)

# Every third-party library linked into the programs and their console
# companions has its notice in NOTICES.txt, which travels with them: the
# linker's maps say what went in.
add_test(NAME NoticesListLinkedLibraries
         COMMAND ${CMAKE_SOURCE_DIR}/tests/NoticesTest.sh ${CMAKE_SOURCE_DIR}/NOTICES.txt
                 ${CMAKE_BINARY_DIR}/Hitovia.map ${CMAKE_BINARY_DIR}/Partivia.map
                 ${CMAKE_BINARY_DIR}/hitovia_console.map ${CMAKE_BINARY_DIR}/partivia_console.map)

# Their command line under Wine: the version, the help and a refused option
# reach the standard output and error they were started with.
foreach(program IN ITEMS hitovia partivia)
  get_target_property(name ${program} OUTPUT_NAME)
  add_test(NAME ${name}ExeCommandLine
           COMMAND ${CMAKE_SOURCE_DIR}/tests/CommandLineRun.sh ${name} ${PROJECT_VERSION}
                   ${WINE_PROGRAM} $<TARGET_FILE:${program}>)
  set_tests_properties(${name}ExeCommandLine PROPERTIES
    ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
endforeach()

# Both programs typed at the command prompt: `hitovia` and `partivia` run
# their console companions, which the prompt waits for. Their lines before
# the next command's and before the prompt in a console, %ERRORLEVEL%, a
# wildcard, a quoted name beyond any code page, and the waypoint files and
# parts of the Linux programs from the same tracks.
add_test(NAME ProgramsFromThePrompt
         COMMAND ${CMAKE_SOURCE_DIR}/tests/WindowsTerminalRun.sh $<TARGET_FILE_DIR:hitovia> ${LINUX_PROGRAMS_DIR})
set_tests_properties(ProgramsFromThePrompt PROPERTIES TIMEOUT 600
  ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

# Ctrl+C pressed in the console during a run of many tracks, through the
# companion: the exit code of Ctrl+C, no temporary file left, and the files
# already saved whole.
add_executable(PressCtrlC tests/PressCtrlC.cpp)
target_link_options(PressCtrlC PRIVATE -municode)
add_test(NAME CtrlCDuringSaves
         COMMAND ${CMAKE_SOURCE_DIR}/tests/WindowsCtrlCRun.sh $<TARGET_FILE_DIR:hitovia> $<TARGET_FILE:PressCtrlC>)
set_tests_properties(CtrlCDuringSaves PROPERTIES TIMEOUT 600
  ENVIRONMENT "WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")
