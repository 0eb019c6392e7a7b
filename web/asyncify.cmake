# Which functions Asyncify instruments, kept in this one place.
#
# A wait for a key (WebTerminal::wait) and the yield of a fast-run frame
# (WebTerminal::present) unwind the whole call stack to the browser and rewind
# it after. Every function that can be on that stack must be instrumented, and
# instrumented code is slower. Asyncify's own analysis instruments each function
# that can reach a waiting import, taking any indirect call as one that can; the
# step loop stays clean as long as it calls nothing that can wait.
#
# The remove list below names what that analysis over-counts: code with
# indirect calls, or allocation, that never waits. Rule for the list: a
# function belongs here only if nothing it calls, directly or through a
# pointer, can reach readKey(), present() or a backend's wait(). After a
# function is renamed or moved, see what is instrumented:
#   cmake -DTMSIM_WEB_NAMES=ON build-web && make web && web/instrumented.sh
# The step loop and the keyboard poll (checkClock) must not be in that list.
# -DTMSIM_ASYNCIFY_ADVISE=ON prints the analysis and its reasons, before this
# list is applied.
#
# Names are as the wasm names section has them (demangled C++), "*" matches
# anything; they go to the linker in a file, one a line.
set(TMSIM_ASYNCIFY_REMOVE
  # The keyboard poll of the fast run: it takes keys that are there, never waits.
  "tmsim::Console::checkClock()"
  "tmsim::Console::Console(*)"
  # Files are read and written at once; the page stores a saved file in the background.
  "tmsim::TextFileReader::*"
  "tmsim::writeFileAtomically(*)"
  "fsync"
  # The library and allocation: no callbacks into the program's waits.
  "std::*"
  "operator new*"
  "__cxxabiv1::*"
  "__dynamic_cast"
)

option(TMSIM_ASYNCIFY_ADVISE "Print which functions Asyncify instruments" OFF)

# Binaryen inlines every function with one caller before Asyncify runs, which
# would fold the run and the poll into main and make the list above meaningless:
# keep larger functions whole.
set(TMSIM_ASYNCIFY_OPTIONS
  "-sBINARYEN_EXTRA_PASSES=--one-caller-inline-max-function-size=20"
  "-sASYNCIFY_REMOVE=@${CMAKE_CURRENT_BINARY_DIR}/asyncify_remove.txt"
)
list(JOIN TMSIM_ASYNCIFY_REMOVE "\n" remove_lines)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/asyncify_remove.txt "${remove_lines}\n")
if(TMSIM_ASYNCIFY_ADVISE)
  list(APPEND TMSIM_ASYNCIFY_OPTIONS -sASYNCIFY_ADVISE)
endif()
option(TMSIM_WEB_NAMES "Keep function names in the wasm, for web/instrumented.sh" OFF)
if(TMSIM_WEB_NAMES)
  list(APPEND TMSIM_ASYNCIFY_OPTIONS --profiling-funcs)
endif()
