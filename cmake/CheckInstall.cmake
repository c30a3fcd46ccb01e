# Installs the build into PREFIX and checks the tree: programs, demo, man pages, desktop entry.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE code OUTPUT_QUIET)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${code})")
endif()
foreach(f bin/klt93 bin/klt-install bin/vidprobe bin/klt-make bin/klt-lib
          share/klt93/demo/KLT.LIB share/klt93/demo/KLT.CFG
          share/man/man1/klt93.1 share/man/man1/klt-make.1
          share/applications/klt93.desktop share/icons/hicolor/scalable/apps/klt93.svg)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "missing from the install tree: ${f}")
  endif()
endforeach()
file(READ ${PREFIX}/share/man/man1/klt93.1 page)
if(NOT page MATCHES "--scaler" OR NOT page MATCHES "\\.TH KLT93 1")
  message(FATAL_ERROR "klt93.1 is not the --help text")
endif()
file(READ ${PREFIX}/share/applications/klt93.desktop entry)
if(NOT entry MATCHES "Exec=klt93 ${PREFIX}/share/klt93/demo" AND NOT entry MATCHES "Exec=klt93 /")
  message(FATAL_ERROR "the desktop entry does not open the demo: ${entry}")
endif()
# The installed reader finds the installed demo through a folder argument (start-up checks
# pass: the empty script then ends the run with 125).
file(WRITE ${PREFIX}/empty.script "")
execute_process(COMMAND ${PREFIX}/bin/klt93 --no-config --headless --script ${PREFIX}/empty.script
                        ${PREFIX}/share/klt93/demo
                RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 125)
  message(FATAL_ERROR "the installed klt93 on the installed demo ended with ${code}: ${err}")
endif()
message(STATUS "install tree complete")
