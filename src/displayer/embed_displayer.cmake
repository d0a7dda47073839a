# cmake -DINPUT=<assembled bytes from $3000> -DOUTPUT=<file.cpp> -P embed_displayer.cmake
#
# Writes the three regions of the assembled displayer as byte arrays: the
# main routine ($3000, 501 bytes), the row template and tables ($3300, 214
# bytes) and the VIC register table ($3FC0, 48 bytes).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
if(NOT size EQUAL 4080)
  message(FATAL_ERROR "the assembled displayer must cover $3000..$3FEF (4080 bytes), not ${size}")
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

region(nufli_displayer_main 0 501 main)
region(nufli_displayer_data 768 214 data)
region(nufli_displayer_vic_table 4032 48 vic)

file(WRITE ${OUTPUT}
"// Generated at build time from src/displayer/nufli_displayer.asm; do not edit.
#include \"displayer/nufli_displayer_bytes.h\"

namespace kolvane {

${main}
${data}
${vic}
}  // namespace kolvane
")
