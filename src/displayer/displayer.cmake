# The displayers of the C64 files are 6502 assembly, assembled at build time
# (see assemble_program.cmake) into the library that holds the converters.
include(${CMAKE_CURRENT_LIST_DIR}/assemble_program.cmake)
set(KOLVANE_DISPLAYER_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kolvane_add_displayers target)
  # The .nuf displayer: start-up, code generator and raster interrupts; row
  # template, $D018 table and switch decoder; the initial VIC registers.
  kolvane_assemble_program(TARGET ${target} NAME nufli_displayer
                           SOURCE ${KOLVANE_DISPLAYER_DIR}/nufli_displayer.asm
                           REGIONS main data vic_table)
  # The .mui displayer: part 1 (start-up, the generator's main loop, the VIC
  # register table, frame 0's interrupts) and part 2 (frame 1's set-up, the
  # generator's helpers, frame 1's interrupts).
  kolvane_assemble_program(TARGET ${target} NAME muifli_displayer
                           SOURCE ${KOLVANE_DISPLAYER_DIR}/muifli_displayer.asm
                           REGIONS part1 part2)
endfunction()

if(TARGET kolvane_lib)
  kolvane_add_displayers(kolvane_lib)
endif()
