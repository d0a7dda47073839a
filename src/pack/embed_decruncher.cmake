# cmake -DINPUT=<assembled bytes from $0801> -DLABELS=<64tass label list>
#       -DOUTPUT=<file.cpp> -DHEADER=<file.h> -P embed_decruncher.cmake
#
# Writes the assembled BASIC line and decruncher as a byte array, and the
# addresses the program builder needs (taken from the assembler's labels) as
# constants, so that the layout has one source: decrunch.asm.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")

file(READ ${LABELS} labels)
set(constants "")
foreach(name basic_line stream_end image_end entry end_of_decruncher)
  if(NOT labels MATCHES "(^|\n)${name}[ \t]*= \\$([0-9a-fA-F]+)")
    message(FATAL_ERROR "decrunch.asm has no label ${name}")
  endif()
  string(APPEND constants "constexpr int decruncher_${name} = 0x${CMAKE_MATCH_2};\n")
  math(EXPR decruncher_${name} "0x${CMAKE_MATCH_2}")
endforeach()

math(EXPR expected "${decruncher_end_of_decruncher} - ${decruncher_basic_line}")
if(NOT size EQUAL expected)
  message(FATAL_ERROR "the assembled decruncher has ${size} bytes, its labels span ${expected}")
endif()

file(WRITE ${HEADER}
"// Generated at build time from src/pack/decrunch.asm; do not edit.
#pragma once

#include <cstdint>

namespace kolvane {

// C64 addresses of the program's start and of the decruncher's parameters.
${constants}constexpr int decruncher_size = ${size};

// The BASIC line and the decruncher, from decruncher_basic_line on.
extern const uint8_t decruncher_program[decruncher_size];

}  // namespace kolvane
")
file(WRITE ${OUTPUT}
"// Generated at build time from src/pack/decrunch.asm; do not edit.
#include \"pack/decruncher_bytes.h\"

namespace kolvane {

extern const uint8_t decruncher_program[decruncher_size] = {
    ${bytes}
};

}  // namespace kolvane
")
