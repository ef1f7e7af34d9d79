# Fails when the bridge binary loads a shared library beyond the C library and the dynamic loader (the shipped
# bridge is linked statically and loads none), or when its file grows past 2,500,000 bytes. Both cost every
# agent's tool call start-up time. (The C library linked in is about 0.9 MB of the allowance, the status
# line's cache key with ICU's NFC composition and its tables about 150 kB.)
#
#   cmake -DBRIDGE=<path to vidav-bridge> -DREADELF=<path to readelf> -P CheckBridgeFootprint.cmake
cmake_minimum_required(VERSION 3.25)

set(MAX_BYTES 2500000)
set(ALLOWED_LIBRARY "^(libc\\.so\\.6|ld-linux[-.a-z0-9_]*\\.so\\.[0-9]+)$")

if(NOT BRIDGE OR NOT EXISTS "${BRIDGE}")
  message(FATAL_ERROR "no bridge binary at \"${BRIDGE}\"")
endif()
if(NOT READELF)
  find_program(READELF readelf REQUIRED)
endif()

file(SIZE "${BRIDGE}" bytes)
if(bytes GREATER MAX_BYTES)
  message(SEND_ERROR "${BRIDGE} is ${bytes} bytes, more than ${MAX_BYTES}")
endif()

execute_process(
  COMMAND "${READELF}" --dynamic --wide "${BRIDGE}"
  OUTPUT_VARIABLE dynamic
  ERROR_VARIABLE readelf_error
  RESULT_VARIABLE readelf_result)
if(NOT readelf_result EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${BRIDGE}: ${readelf_error}")
endif()

string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]+\\]" needed_lines "${dynamic}")
set(needed)
set(unexpected)
foreach(line IN LISTS needed_lines)
  string(REGEX REPLACE ".*\\[([^]]+)\\]$" "\\1" library "${line}")
  list(APPEND needed "${library}")
  if(NOT library MATCHES "${ALLOWED_LIBRARY}")
    list(APPEND unexpected "${library}")
  endif()
endforeach()
if(unexpected)
  list(JOIN unexpected ", " unexpected_text)
  message(SEND_ERROR "${BRIDGE} loads shared libraries beyond libc: ${unexpected_text}")
endif()

list(JOIN needed ", " needed_text)
message(STATUS "vidav-bridge: ${bytes} bytes; loads ${needed_text}")
