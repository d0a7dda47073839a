# The decruncher of self-starting picture programs is 6502 assembly,
# assembled at build time like the displayers (kolvane_assemble_program)
# in eight forms: plain or coded literals, for pictures below or reaching
# the BASIC ROM's addresses, offsets as gamma and byte or in offset
# classes. Their bytes and layouts become displayer/decruncher_<form>_layout.h.
include(${CMAKE_SOURCE_DIR}/src/displayer/assemble_program.cmake)
foreach(form IN ITEMS "plain;0;0;0" "plain_high;0;1;0" "coded;1;0;0" "coded_high;1;1;0"
                      "plain_classes;0;0;1" "plain_classes_high;0;1;1" "coded_classes;1;0;1"
                      "coded_classes_high;1;1;1")
  list(GET form 0 name)
  list(GET form 1 coded)
  list(GET form 2 high)
  list(GET form 3 classes)
  kolvane_assemble_program(TARGET kolvane_lib NAME decruncher_${name}
                           SOURCE ${CMAKE_SOURCE_DIR}/src/pack/decrunch.asm
                           REGIONS program DEFINES CODED=${coded} HIGH=${high} CLASSES=${classes})
endforeach()
