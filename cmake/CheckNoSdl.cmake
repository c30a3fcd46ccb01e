# Fails when PROGRAM needs SDL2 to start (a DT_NEEDED entry): the window host opens it at run
# time, so that headless and terminal runs neither load it nor need it installed.
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "readelf -d ${PROGRAM} failed (${code})")
endif()
if(dynamic MATCHES "NEEDED[^\n]*SDL")
  message(FATAL_ERROR "${PROGRAM} needs SDL2 to start:\n${dynamic}")
endif()
