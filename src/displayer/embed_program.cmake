# cmake -DNAME=<name> -DSOURCE_NAME=<file.asm> -DBINARY=<bytes> -DLABELS=<labels>
#       -DREGIONS=<r1,r2,..> -DHEADER=<name_layout.h> -DBYTES=<name_bytes.cpp>
#       -P embed_program.cmake
#
# Turns what 64tass made of a program (its raw bytes from the lowest address
# and the labels of its layout scope) into the program's layout header and
# the byte arrays of its regions, after checking the regions against the
# labels. See assemble_program.cmake.

# The labels: "name<tabs>= value", value a number ($hex or decimal) or a
# list of numbers [a,b,...].
file(STRINGS ${LABELS} label_lines)
set(names "")
foreach(line IN LISTS label_lines)
  if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]*=[ \t]*(.*)$")
    message(FATAL_ERROR "${SOURCE_NAME}: cannot read the label line \"${line}\"")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(value ${CMAKE_MATCH_2})
  set(is_list FALSE)
  if(value MATCHES "^\\[(.*)\\]$")
    set(is_list TRUE)
    string(REPLACE "," ";" items "${CMAKE_MATCH_1}")
  else()
    set(items "${value}")
  endif()
  set(numbers "")
  foreach(item IN LISTS items)
    string(STRIP "${item}" item)
    if(item MATCHES "^\\$([0-9a-fA-F]+)$")
      string(TOLOWER "0x${CMAKE_MATCH_1}" number)
    elseif(item MATCHES "^-?[0-9]+$")
      set(number ${item})
    else()
      message(FATAL_ERROR "${SOURCE_NAME}: the layout label ${name} is no number or list of numbers: ${value}")
    endif()
    list(APPEND numbers ${number})
  endforeach()
  set(label_${name} "${numbers}")
  set(label_is_list_${name} ${is_list})
  list(APPEND names ${name})
endforeach()
list(SORT names)

# Items of a list, 16 per line, each line indented by four spaces.
function(wrapped items out)
  set(text "")
  set(count 0)
  foreach(item IN LISTS items)
    if(count EQUAL 0)
      string(APPEND text "\n   ")
    endif()
    string(APPEND text " ${item},")
    math(EXPR count "(${count} + 1) % 16")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(hex value out)
  math(EXPR h "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REPLACE "0x" "$" h "${h}")
  set(${out} ${h} PARENT_SCOPE)
endfunction()

function(label_value name out)
  if(NOT DEFINED label_${name} OR label_is_list_${name})
    message(FATAL_ERROR "${SOURCE_NAME}: the layout scope must define the address ${name}")
  endif()
  math(EXPR v "${label_${name}}")
  set(${out} ${v} PARENT_SCOPE)
endfunction()

# The regions, in address order, checked against each other and the bytes.
file(READ ${BINARY} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR binary_size "${hex_length} / 2")
string(REPLACE "," ";" regions "${REGIONS}")
set(origin -1)
set(top 0)
set(keyed "")
foreach(r IN LISTS regions)
  label_value(${r}_start start)
  label_value(${r}_end end)
  label_value(${r}_limit limit)
  if(NOT start LESS end OR end GREATER limit)
    math(EXPR over "${end} - ${limit}")
    hex(${end} end_hex)
    hex(${limit} limit_hex)
    message(FATAL_ERROR "${SOURCE_NAME}: region ${r} ends at ${end_hex}, ${over} bytes past its limit ${limit_hex}")
  endif()
  if(origin LESS 0 OR start LESS origin)
    set(origin ${start})
  endif()
  if(end GREATER top)
    set(top ${end})
  endif()
  # Sorted by start address: zero-padded to 6 digits.
  string(LENGTH "${start}" digits)
  math(EXPR pad "6 - ${digits}")
  string(REPEAT "0" ${pad} zeros)
  list(APPEND keyed "${zeros}${start}:${r}")
endforeach()
list(SORT keyed)
math(EXPR expected "${top} - ${origin}")
if(NOT binary_size EQUAL expected)
  message(FATAL_ERROR "${SOURCE_NAME}: the assembled bytes cover ${binary_size} bytes from ${origin}, "
                      "the regions ${expected}: the program writes outside its regions")
endif()

# Bytes [from, to) of the program, relative to origin, as hex digits; zero
# past the assembled bytes.
function(program_bytes from to out)
  math(EXPR a "(${from} - ${origin}) * 2")
  math(EXPR b "(${to} - ${origin}) * 2")
  set(text "")
  if(a LESS hex_length)
    if(b GREATER hex_length)
      set(b ${hex_length})
    endif()
    math(EXPR n "${b} - ${a}")
    string(SUBSTRING "${hex}" ${a} ${n} text)
  endif()
  string(LENGTH "${text}" have)
  math(EXPR want "(${to} - ${from}) * 2")
  if(have LESS want)
    math(EXPR missing "${want} - ${have}")
    string(REPEAT "0" ${missing} zeros)
    string(APPEND text "${zeros}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(expect_zero from to what)
  if(from LESS to)
    program_bytes(${from} ${to} gap)
    if(NOT gap MATCHES "^0*$")
      hex(${from} from_hex)
      hex(${to} to_hex)
      message(FATAL_ERROR "${SOURCE_NAME}: bytes assembled ${what} (between ${from_hex} and ${to_hex})")
    endif()
  endif()
endfunction()

set(previous_limit ${origin})
set(previous "")
set(region_arrays "")
set(region_declarations "")
set(region_table "")
list(LENGTH regions region_count)
foreach(entry IN LISTS keyed)
  string(REGEX REPLACE "^[0-9]+:" "" r "${entry}")
  label_value(${r}_start start)
  label_value(${r}_end end)
  label_value(${r}_limit limit)
  if(start LESS previous_limit)
    message(FATAL_ERROR "${SOURCE_NAME}: region ${r} overlaps region ${previous}")
  endif()
  expect_zero(${previous_limit} ${start} "outside the regions")
  expect_zero(${end} ${limit} "after the end of region ${r}")
  math(EXPR size "${limit} - ${start}")
  program_bytes(${start} ${limit} region_hex)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1;" byte_list "${region_hex}")
  string(REGEX REPLACE ";$" "" byte_list "${byte_list}")
  wrapped("${byte_list}" listed)
  string(APPEND region_arrays "extern const uint8_t ${r}_bytes[${r}_size] = {${listed}\n};\n\n")
  string(APPEND region_declarations "constexpr int ${r}_size = ${r}_limit - ${r}_start;\nextern const uint8_t ${r}_bytes[${r}_size];\n")
  string(APPEND region_table "    {\"${r}\", ${r}_start, ${r}_size, ${r}_bytes},\n")
  set(previous_limit ${limit})
  set(previous ${r})
endforeach()

set(constants "")
foreach(name IN LISTS names)
  if(label_is_list_${name})
    list(LENGTH label_${name} count)
    if(count GREATER 8)
      wrapped("${label_${name}}" numbers)
      string(APPEND numbers "\n")
    else()
      string(REPLACE ";" ", " numbers "${label_${name}}")
    endif()
    string(APPEND constants "constexpr int ${name}[${count}] = {${numbers}};\n")
  else()
    string(APPEND constants "constexpr int ${name} = ${label_${name}};\n")
  endif()
endforeach()

file(WRITE ${HEADER}
"// Generated at build time from the layout scope of ${SOURCE_NAME}; do not edit.
#pragma once

#include <cstdint>

#include \"displayer/assembled_region.h\"

namespace kolvane::${NAME} {

${constants}
// The assembled regions, each from its start up to its limit.
${region_declarations}constexpr int region_count = ${region_count};
extern const AssembledRegion regions[region_count];

}  // namespace kolvane::${NAME}
")
file(WRITE ${BYTES}
"// Generated at build time from ${SOURCE_NAME}; do not edit.
#include \"displayer/${NAME}_layout.h\"

namespace kolvane::${NAME} {

${region_arrays}extern const AssembledRegion regions[region_count] = {
${region_table}};

}  // namespace kolvane::${NAME}
")
