# cmake -DBINARIES="a|b" -P LinksNoWidgets.cmake: fails when any of the
# programs loads Qt Widgets or Qt Print Support (the command line and the
# benchmark must run where no windowing library is installed; Qt Gui's
# painting and fonts on the offscreen platform are allowed, for label sheets).
string(REPLACE "|" ";" binaries "${BINARIES}")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND ldd ${binary} OUTPUT_VARIABLE libraries ERROR_VARIABLE problem RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd ${binary} failed: ${problem}")
  endif()
  string(REGEX MATCHALL "libQt6(Widgets|PrintSupport)[^ \t\n]*" found "${libraries}")
  if(found)
    message(FATAL_ERROR "${binary} needs ${found}")
  endif()
  message(STATUS "${binary}: no Qt Widgets or Print Support")
endforeach()
