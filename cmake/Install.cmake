# cmake --install: the programs in bin/, the demo magazine in share/klt93/demo/, a man page for
# each program from its --help text, and the reader's desktop entry and icon.
set(klt_programs "")
set(klt_summaries "")
foreach(entry
    "klt93|the KLT disk magazine reader"
    "klt-install|the KLT installer"
    "vidprobe|tells by its exit code whether a VESA BIOS answers"
    "klt-make|compiles a magazine from plain files"
    "klt-lib|lists, extracts and builds KLT libraries")
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 program)
  list(GET parts 1 summary)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
            -DSUMMARY=${summary} -DVERSION=${PROJECT_VERSION} -DOUT=${page}
            -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
    COMMENT "Man page of ${program}"
    VERBATIM)
  list(APPEND klt_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${klt_pages})
install(FILES ${klt_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET demo_magazine)
  install(FILES ${CMAKE_BINARY_DIR}/magazine/KLT.LIB ${CMAKE_BINARY_DIR}/magazine/KLT.CFG
          DESTINATION ${CMAKE_INSTALL_DATADIR}/klt93/demo)
endif()
if(TARGET klt93)
  set(KLT_DEMO_DIR ${CMAKE_INSTALL_FULL_DATADIR}/klt93/demo)
  configure_file(${PROJECT_SOURCE_DIR}/content/desktop/klt93.desktop.in
                 ${CMAKE_BINARY_DIR}/desktop/klt93.desktop @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/desktop/klt93.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/content/desktop/klt93.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The installed tree holds what it should (into a scratch prefix, from the build tree).
add_test(NAME install_tree
         COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DPREFIX=${CMAKE_BINARY_DIR}/install-test
                 -P ${PROJECT_SOURCE_DIR}/cmake/CheckInstall.cmake)
