# kolvane_assemble_program(TARGET <library> NAME <name> SOURCE <file.asm>
#                          REGIONS <region>... [DEFINES <name=value>...])
#
# Assembles a 6502 program with 64tass at build time and makes it part of
# the library: the assembled bytes of each region, and the labels of the
# program's `layout` scope (64tass -l --labels-root=layout) as constants in
# a generated header, so that the converter and the tests take every
# address and table of the memory layout from the assembly itself.
#
# Generated: displayer/<name>_layout.h (include it as such) with namespace
# kolvane::<name>: a constexpr int (or int array, for a list) per layout
# label, and for each region r its bytes r_bytes[r_size] plus the table
# `regions`. A region is r_start up to r_limit, which the layout scope
# defines, together with r_end, where the assembled bytes end; the build
# stops when a region's end lies past its limit, regions overlap, or the
# program puts bytes outside its regions. DEFINES are passed to 64tass as
# -D name=value, so that one source can be assembled in several forms.
find_program(KOLVANE_64TASS 64tass)
if(NOT KOLVANE_64TASS)
  message(FATAL_ERROR "64tass (the 6502 cross-assembler) is needed to build the displayers: "
                      "apt-get install 64tass")
endif()

set(KOLVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(KOLVANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_program.cmake)
get_filename_component(KOLVANE_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)

function(kolvane_assemble_program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "TARGET;NAME;SOURCE" "REGIONS;DEFINES")
  if(NOT arg_TARGET OR NOT arg_NAME OR NOT arg_SOURCE OR NOT arg_REGIONS)
    message(FATAL_ERROR "kolvane_assemble_program needs TARGET, NAME, SOURCE and REGIONS")
  endif()
  set(out ${KOLVANE_GENERATED_DIR}/displayer)
  set(bin ${out}/${arg_NAME}.bin)
  set(labels ${out}/${arg_NAME}_labels.txt)
  set(header ${out}/${arg_NAME}_layout.h)
  set(bytes ${out}/${arg_NAME}_bytes.cpp)
  set(script ${KOLVANE_EMBED_SCRIPT})
  file(RELATIVE_PATH source_name ${KOLVANE_ROOT_DIR} ${arg_SOURCE})
  string(REPLACE ";" "," region_list "${arg_REGIONS}")
  set(defines "")
  foreach(define IN LISTS arg_DEFINES)
    list(APPEND defines -D ${define})
  endforeach()

  add_custom_command(
    OUTPUT ${bin} ${labels}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    # --nostart: the raw bytes from the lowest address assembled to the
    # highest, the gaps between the regions zeroed
    COMMAND ${KOLVANE_64TASS} --quiet --nostart --list=${out}/${arg_NAME}.lst
            --labels=${labels} --labels-root=layout ${defines} -o ${bin} ${arg_SOURCE}
    DEPENDS ${arg_SOURCE}
    COMMENT "Assembling ${source_name}"
    VERBATIM)

  add_custom_command(
    OUTPUT ${header} ${bytes}
    COMMAND ${CMAKE_COMMAND} -DNAME=${arg_NAME} -DSOURCE_NAME=${source_name} -DBINARY=${bin}
            -DLABELS=${labels} -DREGIONS=${region_list} -DHEADER=${header} -DBYTES=${bytes}
            -P ${script}
    DEPENDS ${bin} ${labels} ${script}
    COMMENT "Embedding ${source_name} and its layout"
    VERBATIM)

  target_sources(${arg_TARGET} PRIVATE ${bytes} ${header})
  target_include_directories(${arg_TARGET} PUBLIC ${KOLVANE_GENERATED_DIR})
endfunction()
