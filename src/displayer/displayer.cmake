# The displayer of .nuf files is 6502 assembly. It is assembled with 64tass
# at build time, and the bytes of its three regions are written into a
# generated source file that becomes part of kolvane_lib.
find_program(KOLVANE_64TASS 64tass)
if(NOT KOLVANE_64TASS)
  message(FATAL_ERROR "64tass (the 6502 cross-assembler) is needed to build the displayer: "
                      "apt-get install 64tass")
endif()

set(KOLVANE_DISPLAYER_DIR ${CMAKE_SOURCE_DIR}/src/displayer)
set(KOLVANE_DISPLAYER_OUT ${CMAKE_BINARY_DIR}/displayer)
set(KOLVANE_DISPLAYER_BIN ${KOLVANE_DISPLAYER_OUT}/nufli_displayer.bin)
set(KOLVANE_DISPLAYER_CPP ${KOLVANE_DISPLAYER_OUT}/nufli_displayer_bytes.cpp)

add_custom_command(
  OUTPUT ${KOLVANE_DISPLAYER_BIN}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KOLVANE_DISPLAYER_OUT}
  # -b: the raw bytes of $3000..$3FEF, the gaps between the regions zeroed
  COMMAND ${KOLVANE_64TASS} --quiet --nostart
          --list=${KOLVANE_DISPLAYER_OUT}/nufli_displayer.lst
          -o ${KOLVANE_DISPLAYER_BIN} ${KOLVANE_DISPLAYER_DIR}/nufli_displayer.asm
  DEPENDS ${KOLVANE_DISPLAYER_DIR}/nufli_displayer.asm
  COMMENT "Assembling the NUFLI displayer"
  VERBATIM)

add_custom_command(
  OUTPUT ${KOLVANE_DISPLAYER_CPP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${KOLVANE_DISPLAYER_BIN} -DOUTPUT=${KOLVANE_DISPLAYER_CPP}
          -P ${KOLVANE_DISPLAYER_DIR}/embed_displayer.cmake
  DEPENDS ${KOLVANE_DISPLAYER_BIN} ${KOLVANE_DISPLAYER_DIR}/embed_displayer.cmake
  COMMENT "Embedding the NUFLI displayer"
  VERBATIM)

target_sources(kolvane_lib PRIVATE ${KOLVANE_DISPLAYER_CPP})
