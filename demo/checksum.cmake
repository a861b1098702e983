# Writes the header checksum and its complement into a linked cartridge image.
#   cmake -DROM=path/to/image.sfc [-DHEADER=0x7FC0] -P checksum.cmake
# The image size must be a power of two of at least 32 KB; the checksum is the 16-bit sum of
# every byte, taken with the fields set to $0000 and $FFFF.
if(NOT ROM)
  message(FATAL_ERROR "checksum.cmake: ROM not given")
endif()
if(NOT HEADER)
  set(HEADER 0x7FC0)
endif()
math(EXPR header "${HEADER}")
file(SIZE "${ROM}" size)
math(EXPR low_bits "${size} & (${size} - 1)")
if(size LESS 32768 OR NOT low_bits EQUAL 0)
  message(FATAL_ERROR "checksum.cmake: ${ROM}: size ${size} is not a power of two of 32 KB or more")
endif()

file(READ "${ROM}" hex HEX)
# Sum the bytes 256 at a time to keep the loop short.
set(sum 0)
string(LENGTH "${hex}" hex_length)
set(pos 0)
while(pos LESS hex_length)
  string(SUBSTRING "${hex}" ${pos} 512 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "+0x\\1" terms "${chunk}")
  math(EXPR sum "${sum}${terms}")
  math(EXPR pos "${pos} + 512")
endwhile()

# Take away the fields as they stand and count them as $0000 / $FFFF.
math(EXPR c0 "${header} * 2 + 28 * 2")
string(SUBSTRING "${hex}" ${c0} 8 fields)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "-0x\\1" minus "${fields}")
math(EXPR sum "(${sum}${minus} + 0x1FE) & 0xFFFF")
math(EXPR complement "${sum} ^ 0xFFFF")

math(EXPR b0 "${complement} & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b1 "${complement} >> 8" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b2 "${sum} & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR b3 "${sum} >> 8" OUTPUT_FORMAT HEXADECIMAL)
set(escaped "")
foreach(b ${b0} ${b1} ${b2} ${b3})
  string(REPLACE "0x" "" b "${b}")
  string(LENGTH "${b}" l)
  if(l EQUAL 1)
    set(b "0${b}")
  endif()
  string(APPEND escaped "\\x${b}")
endforeach()
math(EXPR offset "${header} + 28")
execute_process(
  COMMAND printf "${escaped}"
  COMMAND dd "of=${ROM}" bs=1 seek=${offset} conv=notrunc status=none
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "checksum.cmake: ${ROM}: could not write the checksum")
endif()
