# cmake -DINPUT=<assembled bytes from $3000> -DOUTPUT=<file.cpp>
#       -DHEADER=<header> -DSOURCE=<file.asm> -DSIZE=<bytes>
#       -DREGIONS=<name:offset:length,...> -P embed_displayer.cmake
#
# Writes regions of an assembled displayer as byte arrays, offsets counted
# from the first assembled byte ($3000). The assembler's output must be SIZE
# bytes long.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(NOT size EQUAL SIZE)
  message(FATAL_ERROR "${SOURCE}: the assembled displayer must be ${SIZE} bytes long, not ${size}")
endif()

# 16 bytes per line
function(region name offset length out)
  set(text "")
  math(EXPR end "${offset} + ${length}")
  set(at ${offset})
  while(at LESS end)
    math(EXPR count "${end} - ${at}")
    if(count GREATER 16)
      set(count 16)
    endif()
    math(EXPR start "${at} * 2")
    math(EXPR digits "${count} * 2")
    string(SUBSTRING "${hex}" ${start} ${digits} bytes)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " bytes "${bytes}")
    string(STRIP "${bytes}" bytes)
    string(APPEND text "    ${bytes}\n")
    math(EXPR at "${at} + ${count}")
  endwhile()
  set(${out} "extern const uint8_t ${name}[${length}] = {\n${text}};\n" PARENT_SCOPE)
endfunction()

set(arrays "")
string(REPLACE "," ";" regions "${REGIONS}")
foreach(spec IN LISTS regions)
  string(REPLACE ":" ";" fields "${spec}")
  list(GET fields 0 name)
  list(GET fields 1 offset)
  list(GET fields 2 length)
  region(${name} ${offset} ${length} array)
  string(APPEND arrays "${array}\n")
endforeach()

file(WRITE ${OUTPUT}
"// Generated at build time from src/displayer/${SOURCE}; do not edit.
#include \"displayer/${HEADER}\"

namespace kolvane {

${arrays}}  // namespace kolvane
")
