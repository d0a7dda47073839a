# The decruncher of self-starting picture programs is 6502 assembly,
# assembled with 64tass at build time like the displayer; its bytes and
# addresses become a generated source and header of kolvane_lib.
set(KOLVANE_PACK_DIR ${CMAKE_SOURCE_DIR}/src/pack)
set(KOLVANE_PACK_OUT ${CMAKE_BINARY_DIR}/generated/pack)
set(KOLVANE_PACK_BIN ${KOLVANE_PACK_OUT}/decrunch.bin)
set(KOLVANE_PACK_LABELS ${KOLVANE_PACK_OUT}/decrunch.labels)
set(KOLVANE_PACK_CPP ${KOLVANE_PACK_OUT}/decruncher_bytes.cpp)
set(KOLVANE_PACK_H ${KOLVANE_PACK_OUT}/decruncher_bytes.h)

add_custom_command(
  OUTPUT ${KOLVANE_PACK_BIN} ${KOLVANE_PACK_LABELS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KOLVANE_PACK_OUT}
  COMMAND ${KOLVANE_64TASS} --quiet --nostart --labels=${KOLVANE_PACK_LABELS}
          --list=${KOLVANE_PACK_OUT}/decrunch.lst
          -o ${KOLVANE_PACK_BIN} ${KOLVANE_PACK_DIR}/decrunch.asm
  DEPENDS ${KOLVANE_PACK_DIR}/decrunch.asm
  COMMENT "Assembling the decruncher"
  VERBATIM)

add_custom_command(
  OUTPUT ${KOLVANE_PACK_CPP} ${KOLVANE_PACK_H}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${KOLVANE_PACK_BIN} -DLABELS=${KOLVANE_PACK_LABELS}
          -DOUTPUT=${KOLVANE_PACK_CPP} -DHEADER=${KOLVANE_PACK_H}
          -P ${KOLVANE_PACK_DIR}/embed_decruncher.cmake
  DEPENDS ${KOLVANE_PACK_BIN} ${KOLVANE_PACK_LABELS} ${KOLVANE_PACK_DIR}/embed_decruncher.cmake
  COMMENT "Embedding the decruncher"
  VERBATIM)

target_sources(kolvane_lib PRIVATE ${KOLVANE_PACK_CPP} ${KOLVANE_PACK_H})
target_include_directories(kolvane_lib PUBLIC ${CMAKE_BINARY_DIR}/generated)
