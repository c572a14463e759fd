# What differs per system lives in one small file per system beside the code that uses
# it: NAME_posix.cpp and NAME_windows.cpp, with one header for both.
#
# vexto_system_seams(TARGET NAME...): TARGET compiles the file of the system it is built
# for, for each NAME.
function(vexto_system_seams target)
  if(WIN32)
    set(system windows)
  else()
    set(system posix)
  endif()
  foreach(name ${ARGN})
    target_sources(${target} PRIVATE ${name}_${system}.cpp)
  endforeach()
endfunction()
