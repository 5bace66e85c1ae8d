# Shared build rules: every src folder is one static library built from the
# sources it holds; every tests folder is one Qt Test executable run by CTest.

set(REMETIX_WARNINGS -Wall -Wextra)

# remetix_library(<folder> DEPS <targets...>)
function(remetix_library folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(remetix_${folder} STATIC ${sources})
  target_include_directories(remetix_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(remetix_${folder} PRIVATE ${REMETIX_WARNINGS})
  target_link_libraries(remetix_${folder} PUBLIC ${ARG_DEPS})
endfunction()

# remetix_test(<folder> [WIDGETS] [ENGINES] DEPS <targets...>): one executable
# "test_<folder>" from every .cpp of the folder, registered in CTest and run
# offscreen with a fixed locale so texts and dates do not depend on the
# machine. WIDGETS: the tests drive windows and run on a QApplication;
# without it they run on a QCoreApplication and link no widgets. ENGINES:
# the tables' code is tested on both engines: a second run, "<folder>_server",
# keeps every table on a throwaway PostgreSQL server (see TestEngine).
function(remetix_test folder)
  cmake_parse_arguments(ARG "WIDGETS;ENGINES" "TIMEOUT" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(test_${folder} ${sources} ${CMAKE_SOURCE_DIR}/tests/testsupport/entry/TestEntry.cpp)
  target_compile_options(test_${folder} PRIVATE ${REMETIX_WARNINGS})
  target_link_libraries(test_${folder} PRIVATE remetix_testsupport Qt6::Test ${ARG_DEPS})
  if(ARG_WIDGETS)
    target_compile_definitions(test_${folder} PRIVATE REMETIX_TEST_WIDGETS)
    target_link_libraries(test_${folder} PRIVATE Qt6::Widgets)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(environment "QT_QPA_PLATFORM=offscreen;LANG=C.UTF-8;LC_ALL=C.UTF-8;TZ=America/Sao_Paulo;REMETIX_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
  add_test(NAME ${folder} COMMAND test_${folder})
  set_tests_properties(${folder} PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${environment}")
  if(ARG_ENGINES)
    add_test(NAME ${folder}_server COMMAND test_${folder})
    set_tests_properties(${folder}_server PROPERTIES TIMEOUT ${ARG_TIMEOUT}
      ENVIRONMENT "${environment};REMETIX_TEST_ENGINE=server")
  endif()
endfunction()
