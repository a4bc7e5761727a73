# SPDX-License-Identifier: GPL-3.0-or-later
# Hitovia.exe and Partivia.exe: windowed programs under their Windows names,
# each one file that carries its icon, its version information and Qt's
# Spanish translation; and beside each its console companion, hitovia.com
# and partivia.com, which the command prompt runs and waits for.

set(QT_SPANISH_TRANSLATION /usr/share/qt6/translations/qtbase_es.qm CACHE FILEPATH
    "Qt's own Spanish translation (Debian's qt6-translations-l10n)")
if(NOT EXISTS ${QT_SPANISH_TRANSLATION})
  message(FATAL_ERROR "${QT_SPANISH_TRANSLATION} is missing: install qt6-translations-l10n")
endif()
# There is no Qt translations folder beside a portable program: the dialogs'
# Spanish comes from inside it, at :/i18n/qtbase_es.qm.
get_filename_component(qt_translations_dir ${QT_SPANISH_TRANSLATION} DIRECTORY)
qt_add_resources(desktop qt_spanish PREFIX /i18n BASE ${qt_translations_dir}
                 FILES ${QT_SPANISH_TRANSLATION})

# The icon as Windows resources: one PNG image per size (RT_ICON, type 3) and
# the directory of them (RT_GROUP_ICON, type 14), which is the layout of an
# .ico file's entries; Windows and Wine read PNG icon images since Vista.
# IDI_ICON1 is also the name Qt's Windows platform gives its windows' class.
function(icon_resources program out)
  set(images "")
  set(entries "")
  set(id 100)
  foreach(size IN LISTS ICON_SIZES)
    set(png ${CMAKE_SOURCE_DIR}/desktop/art/icons/${program}-${size}.png)
    file(SIZE ${png} bytes)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${png})
    math(EXPR id "${id} + 1")
    math(EXPR side "${size} % 256")  # 256 is written as 0
    math(EXPR widthAndHeight "${side} | (${side} << 8)" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND images "${id} 3 \"${png}\"\n")
    string(APPEND entries "  ${widthAndHeight}, 0, 1, 32, ${bytes}L, ${id},\n")
  endforeach()
  list(LENGTH ICON_SIZES count)
  string(REGEX REPLACE ",\n$" "\n" entries "${entries}")
  set(${out} "${images}IDI_ICON1 14\nBEGIN\n  0, 1, ${count},\n${entries}END\n" PARENT_SCOPE)
endfunction()

function(windows_program target name description)
  icon_resources(${target} ICON_RESOURCES)
  set(PROGRAM_NAME ${name})
  set(PROGRAM_FILE ${name}.exe)
  set(PROGRAM_DESCRIPTION ${description})
  string(REPLACE "." "," PROGRAM_VERSION_COMMAS ${PROJECT_VERSION})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${target}.rc)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} WIN32_EXECUTABLE ON)
  # Glyphs and icons are XPM and PNG, which QtGui reads itself: no image
  # format plugins.
  qt_import_plugins(${target} EXCLUDE_BY_TYPE imageformats)
  if(BUILD_TESTING)
    # The linker's map of what went into the program, for the notices test.
    target_link_options(${target} PRIVATE "-Wl,-Map=${CMAKE_BINARY_DIR}/${name}.map")
  endif()
endfunction()

enable_language(RC)
# The description that Explorer's Properties (Details) and the Task Manager
# show: the formats named, in plain ASCII, since the resource compiler reads
# the block's text in the Windows-1252 code page it declares.
windows_program(hitovia Hitovia "Escribe un fichero de waypoints de un track .plt, GPX, KML, FIT o TCX")
windows_program(partivia Partivia "Divide un track .plt, GPX, KML, FIT o TCX en partes, o lo reduce")

# The command prompt does not wait for a windowed program, nor does
# PowerShell set $LASTEXITCODE from one. For a bare `hitovia` both try .COM
# before .EXE (PATHEXT), so the console program hitovia.com beside
# Hitovia.exe is what they run: it starts Hitovia.exe with the same command
# line and standard handles and waits for it (terminal/ConsoleCompanion.cpp).
# It uses Windows' own libraries only, no Qt: a few kilobytes. Building a
# program builds its companion.
function(console_companion program description)
  get_target_property(name ${program} OUTPUT_NAME)
  set(target ${program}_console)
  set(ICON_RESOURCES "")
  set(PROGRAM_NAME ${name})
  set(PROGRAM_FILE ${program}.com)
  set(PROGRAM_DESCRIPTION ${description})
  string(REPLACE "." "," PROGRAM_VERSION_COMMAS ${PROJECT_VERSION})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/program.rc.in ${CMAKE_BINARY_DIR}/${target}.rc @ONLY)
  add_executable(${target} terminal/ConsoleCompanion.cpp ${CMAKE_BINARY_DIR}/${target}.rc)
  target_compile_definitions(${target} PRIVATE "COMPANION_PROGRAM=L\"${name}.exe\"")
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program} SUFFIX .com AUTOMOC OFF)
  if(BUILD_TESTING)
    target_link_options(${target} PRIVATE "-Wl,-Map=${CMAKE_BINARY_DIR}/${target}.map")
  endif()
  add_dependencies(${program} ${target})
endfunction()

console_companion(hitovia "Hitovia en la consola: espera a Hitovia.exe y da su estado de salida")
console_companion(partivia "Partivia en la consola: espera a Partivia.exe y da su estado de salida")
