# Test seams (stop points, faults injected under file calls, screenshot and start-delay
# hooks) are compiled into the test trees only: the programs people install read no test
# variable, and hold none of their names.
#
# vexto_test_seams(TARGET NAME...): TARGET compiles NAME_testing.cpp in a tree configured
# with VEXTO_TEST_SEAMS=ON, and NAME_shipped.cpp (the same functions, doing nothing)
# otherwise, for each NAME.
function(vexto_test_seams target)
  if(VEXTO_TEST_SEAMS)
    set(variant testing)
  else()
    set(variant shipped)
  endif()
  foreach(name ${ARGN})
    target_sources(${target} PRIVATE ${name}_${variant}.cpp)
  endforeach()
endfunction()
