# cmake -DBINARIES="a|b" -P LinksNoWidgets.cmake: fails when any of the
# programs loads Qt Gui or Qt Widgets (the command line and the benchmark
# must run where no display library is installed).
string(REPLACE "|" ";" binaries "${BINARIES}")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ldd ${binary} OUTPUT_VARIABLE libraries ERROR_VARIABLE problem RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd ${binary} failed: ${problem}")
  endif()
  string(REGEX MATCHALL "libQt6(Widgets|Gui)[^ \t\n]*" found "${libraries}")
  if(found)
    message(FATAL_ERROR "${binary} needs ${found}")
  endif()
  message(STATUS "${binary}: no Qt Gui or Widgets")
endforeach()
