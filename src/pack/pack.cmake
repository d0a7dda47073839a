# The decruncher of self-starting picture programs is 6502 assembly,
# assembled at build time like the displayers (kolvane_assemble_program)
# in four forms: plain or coded literals, for pictures below or reaching
# the BASIC ROM's addresses. Their bytes and layouts become
# displayer/decruncher_<form>_layout.h.
include(${CMAKE_SOURCE_DIR}/src/displayer/assemble_program.cmake)
foreach(form IN ITEMS "plain;0;0" "plain_high;0;1" "coded;1;0" "coded_high;1;1")
  list(GET form 0 name)
  list(GET form 1 coded)
  list(GET form 2 high)
  kolvane_assemble_program(TARGET kolvane_lib NAME decruncher_${name}
                           SOURCE ${CMAKE_SOURCE_DIR}/src/pack/decrunch.asm
                           REGIONS program DEFINES CODED=${coded} HIGH=${high})
endforeach()
