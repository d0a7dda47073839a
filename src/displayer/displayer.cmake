# The displayers of .nuf and .mui files are 6502 assembly. They are
# assembled with 64tass at build time, and the bytes of their regions are
# written into generated source files that become part of kolvane_lib.
find_program(KOLVANE_64TASS 64tass)
if(NOT KOLVANE_64TASS)
  message(FATAL_ERROR "64tass (the 6502 cross-assembler) is needed to build the displayer: "
                      "apt-get install 64tass")
endif()

set(KOLVANE_DISPLAYER_DIR ${CMAKE_SOURCE_DIR}/src/displayer)
set(KOLVANE_DISPLAYER_OUT ${CMAKE_BINARY_DIR}/displayer)

# kolvane_displayer(<name> <size> <regions>): assembles <name>.asm into raw
# bytes from $3000 (-b: the gaps between the regions zeroed), which must be
# <size> bytes long, and embeds the regions "array:offset:length,..." as
# the arrays that <name>_bytes.h declares.
function(kolvane_displayer name size regions)
  set(bin ${KOLVANE_DISPLAYER_OUT}/${name}.bin)
  set(cpp ${KOLVANE_DISPLAYER_OUT}/${name}_bytes.cpp)
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KOLVANE_DISPLAYER_OUT}
    COMMAND ${KOLVANE_64TASS} --quiet --nostart
            --list=${KOLVANE_DISPLAYER_OUT}/${name}.lst
            -o ${bin} ${KOLVANE_DISPLAYER_DIR}/${name}.asm
    DEPENDS ${KOLVANE_DISPLAYER_DIR}/${name}.asm
    COMMENT "Assembling ${name}"
    VERBATIM)
  add_custom_command(
    OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${bin} -DOUTPUT=${cpp} -DSOURCE=${name}.asm
            -DHEADER=${name}_bytes.h -DSIZE=${size} -DREGIONS=${regions}
            -P ${KOLVANE_DISPLAYER_DIR}/embed_displayer.cmake
    DEPENDS ${bin} ${KOLVANE_DISPLAYER_DIR}/embed_displayer.cmake
    COMMENT "Embedding ${name}"
    VERBATIM)
  target_sources(kolvane_lib PRIVATE ${cpp})
endfunction()

# $3000..$3FEF: the main routine ($3000, 501 bytes), the row template and
# tables ($3300, 214 bytes) and the VIC register table ($3FC0, 48 bytes).
kolvane_displayer(nufli_displayer 4080
  "nufli_displayer_main:0:501,nufli_displayer_data:768:214,nufli_displayer_vic_table:4032:48")
# $3000..$B2FF: part 1 ($3000, 768 bytes) and part 2 ($B000, 768 bytes).
kolvane_displayer(muifli_displayer 33536
  "muifli_displayer_part1:0:768,muifli_displayer_part2:32768:768")
