# The layering check's own test: a small tree that keeps the rules passes; the same tree with
# one violation of each kind fails, naming every one.
#   cmake -DWORK=<scratch folder> -P cmake/layering_test.cmake
cmake_minimum_required(VERSION 3.25)
set(check ${CMAKE_CURRENT_LIST_DIR}/check_layering.cmake)
set(rules ${CMAKE_CURRENT_LIST_DIR}/layering.txt)
file(REMOVE_RECURSE ${WORK})

function(run expect_ok)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DRULES=${rules} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(out "${out}" PARENT_SCOPE)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "a tree that keeps the rules failed:\n${out}")
  elseif(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "a tree with violations passed:\n${out}")
  endif()
endfunction()

# Keeps the rules: the reader on the platform, a host on host_io.h, a test on anything.
file(WRITE ${WORK}/platform/dos/heap.cpp "#include \"platform/machine.h\"\n#include <cstdio>\nint N(char* b) { return std::snprintf(b, 4, \"%d\", 1); }  // not printf(\n")
file(WRITE ${WORK}/reader/shell/startup.cpp "#include \"reader/graphics/pcx.h\"\n#include \"common/library.h\"\nconst char* kText = \"printf(\";\n")
file(WRITE ${WORK}/hosts/sdl/sdl_host.cpp "#include <SDL.h>\n#include <chrono>\n#include \"platform/host_io.h\"\nvoid F() { std::printf(\"x\"); }\n")
file(WRITE ${WORK}/reader/shell/startup_test.cpp "#include <chrono>\n#include \"platform/dos/temp_folder_test_support.h\"\n#include \"hosts/options/options.h\"\nvoid T() { std::printf(\"x\"); }\n")
run(TRUE)

# One violation of each kind.
file(APPEND ${WORK}/reader/shell/startup.cpp "#include <SDL.h>\n")
file(APPEND ${WORK}/platform/dos/heap.cpp "void P() { std::printf(\"x\"); }\n")
file(APPEND ${WORK}/platform/dos/heap.cpp "#include <thread>\n")
file(WRITE ${WORK}/platform/dos/clock.cpp "long W() { return std::chrono::steady_clock::now().time_since_epoch().count(); }\n")
file(WRITE ${WORK}/common/env.cpp "#include <cstdlib>\nconst char* E() { return getenv(\"HOME\"); }\n")
file(WRITE ${WORK}/reader/graphics/pcx.cpp "#include \"reader/shell/reader.h\"\n#include \"platform/dos/temp_folder_test_support.h\"\n")
file(WRITE ${WORK}/hosts/audio/pacer.cpp "#include \"platform/devices/audio_sink.h\"\n")
file(WRITE ${WORK}/hosts/nowhere/x.cpp "\n")
run(FALSE)
foreach(expected
    "reader/shell/startup.cpp: includes <SDL.h>"
    "platform/dos/heap.cpp: calls printf"
    "platform/dos/heap.cpp: includes <thread>"
    "platform/dos/clock.cpp: uses a thread, a stream or a wall clock"
    "common/env.cpp: calls getenv"
    "reader/graphics/pcx.cpp: includes \"reader/shell/reader.h\""
    "reader/graphics/pcx.cpp: includes test support"
    "hosts/audio/pacer.cpp: includes \"platform/devices/audio_sink.h\""
    "hosts/nowhere/x.cpp: no row")
  string(FIND "${out}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "not reported: ${expected}\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "\n[a-z/_]+\\.cpp: " lines "\n${out}")
list(LENGTH lines count)
if(NOT count EQUAL 9)
  message(FATAL_ERROR "expected 9 violations, got ${count}:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
message("layering check: passes the clean tree, names all 9 violations")
