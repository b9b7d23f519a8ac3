# kov_embed_resources(<target> NAME <table> <TYPE> <name> <file> [<TYPE> <name> <file>...])
#
# Embeds files in <target> as resources in the table kov_resources_<table>
# (see platform/system/resources.h). TYPE is RCDATA, BITMAP (the .bmp file header of
# 14 bytes is dropped, so the data starts at the info header), ICON, CURSOR
# (a whole .cur file) or MENU.
# Relative file names count from the current source folder.
set(KOV_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KovEmbedResources.cmake)

function(kov_embed_resources target)
  cmake_parse_arguments(R "" "NAME" "" ${ARGN})
  if(NOT R_NAME MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "kov_embed_resources: NAME must be an identifier (got '${R_NAME}')")
  endif()
  set(args ${R_UNPARSED_ARGUMENTS})
  list(LENGTH args n)
  math(EXPR rest "${n} % 3")
  if(n EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "kov_embed_resources: give resources as TYPE name file triples")
  endif()
  set(spec "")
  set(files "")
  set(seen "")
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR j "${i} + 1")
    math(EXPR k "${i} + 2")
    list(GET args ${i} type)
    list(GET args ${j} name)
    list(GET args ${k} file)
    if(NOT type MATCHES "^(RCDATA|BITMAP|ICON|CURSOR|MENU)$")
      message(FATAL_ERROR "kov_embed_resources: unknown resource type '${type}'")
    endif()
    if(name STREQUAL "" OR name MATCHES "[\t\n\"\\\\]")
      message(FATAL_ERROR "kov_embed_resources: bad resource name '${name}'")
    endif()
    string(TOUPPER "${type}/${name}" key)
    if(key IN_LIST seen)
      message(FATAL_ERROR "kov_embed_resources: ${type} resource '${name}' given twice")
    endif()
    list(APPEND seen "${key}")
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    string(APPEND spec "${type}\t${name}\t${file}\n")
    list(APPEND files "${file}")
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/kov_resources)
  set(specFile ${dir}/${R_NAME}.spec)
  set(out ${dir}/${R_NAME}_resources.S)
  file(CONFIGURE OUTPUT ${specFile} CONTENT "${spec}" @ONLY)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSPEC=${specFile} -DOUT=${out} -DTABLE=${R_NAME} -P ${KOV_EMBED_SCRIPT}
    DEPENDS ${files} ${specFile} ${KOV_EMBED_SCRIPT}
    COMMENT "Embedding resources of table ${R_NAME}"
    VERBATIM)
  # The assembler reads the files itself: rebuild the object when one changes.
  set_source_files_properties(${out} PROPERTIES OBJECT_DEPENDS "${files}")
  target_sources(${target} PRIVATE ${out})
endfunction()
