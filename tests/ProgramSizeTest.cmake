# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a file is larger than LIMIT bytes; prints every size.
#   cmake -DLIMIT=BYTES "-DFILES=A;B" -P ProgramSizeTest.cmake
set(too_large "")
foreach(file IN LISTS FILES)
  file(SIZE ${file} bytes)
  get_filename_component(name ${file} NAME)
  message(STATUS "${name}: ${bytes} bytes (limit ${LIMIT})")
  if(bytes GREATER LIMIT)
    list(APPEND too_large ${name})
  endif()
endforeach()
if(too_large)
  message(FATAL_ERROR "Larger than ${LIMIT} bytes: ${too_large}")
endif()
