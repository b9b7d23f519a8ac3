# Writes the assembly source of one resource table (run by kov_embed_resources
# as a build step: cmake -DSPEC=... -DOUT=... -DTABLE=... -P this file).
file(STRINGS "${SPEC}" lines)
set(types_RCDATA 10)
set(types_BITMAP 2)
set(types_ICON 3)
set(types_MENU 4)
set(types_CURSOR 1)

set(data "")
set(rows "")
set(i 0)
foreach(line IN LISTS lines)
  string(REPLACE "\t" ";" parts "${line}")
  list(GET parts 0 type)
  list(GET parts 1 name)
  list(GET parts 2 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "resource ${type} ${name}: file ${file} not found")
  endif()
  file(SIZE "${file}" size)
  set(skip 0)
  if(type STREQUAL "BITMAP")
    file(READ "${file}" magic LIMIT 2 HEX)
    if(NOT magic STREQUAL "424d" OR size LESS 54)
      message(FATAL_ERROR "resource BITMAP ${name}: ${file} is not a .bmp file")
    endif()
    set(skip 14)
  elseif(type STREQUAL "ICON")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "00000100")
      message(FATAL_ERROR "resource ICON ${name}: ${file} is not an .ico file")
    endif()
  elseif(type STREQUAL "CURSOR")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "00000200")
      message(FATAL_ERROR "resource CURSOR ${name}: ${file} is not a .cur file")
    endif()
  endif()
  string(REPLACE "\\" "\\\\" qfile "${file}")
  string(REPLACE "\"" "\\\"" qfile "${qfile}")
  string(APPEND data
    "  .balign 4\n"
    "kov_res_${TABLE}_${i}:\n"
    "  .incbin \"${qfile}\", ${skip}\n"
    "kov_res_${TABLE}_${i}_end:\n"
    "  .byte 0\n"
    "kov_res_${TABLE}_${i}_name:\n"
    "  .asciz \"${name}\"\n")
  string(APPEND rows
    "  .long ${types_${type}}, kov_res_${TABLE}_${i}_name, kov_res_${TABLE}_${i}, "
    "kov_res_${TABLE}_${i}_end - kov_res_${TABLE}_${i}\n")
  math(EXPR i "${i} + 1")
endforeach()

file(WRITE "${OUT}"
  "/* Generated from ${SPEC}; do not edit. */\n"
  "  .section .rodata\n"
  "${data}"
  "  .section .data.rel.ro,\"aw\"\n"
  "  .balign 4\n"
  "  .globl kov_resources_${TABLE}\n"
  "  .type kov_resources_${TABLE}, @object\n"
  "kov_resources_${TABLE}:\n"
  "${rows}"
  "  .long 0, 0, 0, 0\n"
  "  .size kov_resources_${TABLE}, . - kov_resources_${TABLE}\n"
  "  .section .note.GNU-stack,\"\",@progbits\n")
