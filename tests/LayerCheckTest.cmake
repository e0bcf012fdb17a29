# Checks the layer check itself on a small source tree of its own: an include that points up is
# caught in every form a compiler accepts, and a tree without one passes.
#
#   cmake -DCHECK=<LayerCheck.cmake> -DWORK=<empty folder to use> -P LayerCheckTest.cmake

cmake_minimum_required(VERSION 3.25)

set(tree "${WORK}/layer-check-tree")
file(REMOVE_RECURSE "${tree}")
file(WRITE "${tree}/src/support/CMakeLists.txt" "target_link_libraries(quorell_support PUBLIC Qt6::Core)\n")
file(WRITE "${tree}/src/support/Text.h" "#pragma once\n#include <QString>\n")
file(WRITE "${tree}/src/settings/CMakeLists.txt" "target_link_libraries(quorell_settings PUBLIC quorell_support)\n")
file(WRITE "${tree}/src/settings/Store.h" "#pragma once\n#include \"support/Text.h\"\n#include \"Store.h\"\n")

function(run_check expect_failure)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(output "${out}${err}" PARENT_SCOPE)
  if(expect_failure AND result EQUAL 0)
    message(FATAL_ERROR "the layer check passed a tree that includes upwards:\n${out}${err}")
  elseif(NOT expect_failure AND NOT result EQUAL 0)
    message(FATAL_ERROR "the layer check failed a clean tree:\n${out}${err}")
  endif()
endfunction()

run_check(FALSE)

set(forms
  "Quoted.cpp|#include \"settings/Store.h\""
  "Angled.cpp|#include <settings/Store.h>"
  "Parent.cpp|#include \"../settings/Store.h\""
  "Spaced.cpp|  #  include   <settings/Store.h>")
foreach(form IN LISTS forms)
  string(REPLACE "|" ";" parts "${form}")
  list(GET parts 0 name)
  list(GET parts 1 line)
  file(WRITE "${tree}/src/support/${name}" "${line}\n")
  run_check(TRUE)
  if(NOT output MATCHES "src/support/${name}: support includes settings/, which is not below it")
    message(FATAL_ERROR "\"${line}\" was not named:\n${output}")
  endif()
  file(REMOVE "${tree}/src/support/${name}")
endforeach()

file(REMOVE_RECURSE "${tree}")
