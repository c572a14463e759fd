# Precompiled third-party headers.
#
# Most of a test source's compile time goes on parsing GoogleTest, Qt, nlohmann/json and
# cpp-httplib (about 7 of a test file's 11 s of CPU with clang at -O0), again for every
# source. Precompiled once per target, or once for a group of one-file targets, that
# parse is paid once. Only headers from outside the project go in: they never change, so
# an edit still rebuilds just the sources that include the edited file.
#
# A source then sees these headers even where it does not include them; the Windows
# build (where the libraries, not the tests, make most of the compile time) and
# VEXTO_PCH=OFF still build every source on its own includes.
if(WIN32)
  option(VEXTO_PCH "Precompile the third-party headers of the larger targets" OFF)
else()
  option(VEXTO_PCH "Precompile the third-party headers of the larger targets" ON)
endif()

# vexto_precompile(TARGET HEADER...): TARGET's sources parse these headers once.
function(vexto_precompile target)
  if(VEXTO_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# vexto_precompiled_set(NAME LINK library... HEADERS header...): a set of precompiled
# headers, built in an empty object library that links LINK (for the include folders and
# definitions), for one-file targets to share through vexto_reuse_precompiled. A target
# that reuses it must be compiled with the same options (clang refuses a PCH built with
# other code generation options, -fPIC among them); extra definitions are fine.
function(vexto_precompiled_set name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK;HEADERS")
  if(NOT VEXTO_PCH)
    return()
  endif()
  set(anchor "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  file(CONFIGURE OUTPUT "${anchor}" CONTENT "// The precompiled headers of ${name}.\n")
  add_library(${name} OBJECT "${anchor}")
  target_link_libraries(${name} PRIVATE ${arg_LINK})
  target_precompile_headers(${name} PRIVATE ${arg_HEADERS})
endfunction()

# vexto_reuse_precompiled(SET TARGET...): each TARGET uses the headers SET precompiled.
function(vexto_reuse_precompiled set)
  if(VEXTO_PCH)
    foreach(target IN LISTS ARGN)
      target_precompile_headers(${target} REUSE_FROM ${set})
    endforeach()
  endif()
endfunction()
