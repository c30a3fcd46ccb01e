# Writes a man page (section 1) for PROGRAM from its --help text, so that both say the same.
# cmake -DPROGRAM=path -DNAME=klt93 -DSUMMARY="one line" -DVERSION=x -DOUT=klt93.1 -P ManPage.cmake
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${code})")
endif()
# roff: a backslash is \e, a line starting with . or ' is protected by \&.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER "${NAME}" upper)
file(WRITE ${OUT}
".TH ${upper} 1 \"\" \"${NAME} ${VERSION}\" \"User Commands\"\n"
".SH NAME\n${NAME} \\- ${SUMMARY}\n"
".SH DESCRIPTION\n.nf\n${help}.fi\n"
".SH FILES\n.nf\n"
"$XDG_CONFIG_HOME/klt93/klt93.conf   settings (see --print-config)\n"
"$XDG_DATA_HOME/klt93/overlay/       what is written to folders the user cannot write\n"
".fi\n")
