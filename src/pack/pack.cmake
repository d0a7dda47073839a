# The decruncher of self-starting picture programs is 6502 assembly,
# assembled at build time like the displayers (kolvane_assemble_program):
# its bytes and layout become displayer/decruncher_layout.h.
include(${CMAKE_SOURCE_DIR}/src/displayer/assemble_program.cmake)
kolvane_assemble_program(TARGET kolvane_lib NAME decruncher
                         SOURCE ${CMAKE_SOURCE_DIR}/src/pack/decrunch.asm
                         REGIONS program)
