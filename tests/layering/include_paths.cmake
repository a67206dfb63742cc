# Checks that every quoted include under SOURCE/src names its header
# from the include roots: by a path that starts at a layer's folder and
# never climbs (".."). A path relative to the including file's own
# folder ("../stripper/statements.h") is found beside the file before
# any root is searched, so it would pass by the roots' refusal.
#
#   cmake -DSOURCE=<a tree with src/> -P include_paths.cmake
if(NOT DEFINED SOURCE OR NOT IS_DIRECTORY ${SOURCE}/src)
  message(FATAL_ERROR "SOURCE is not a tree with src/: ${SOURCE}")
endif()
file(GLOB_RECURSE sources ${SOURCE}/src/*.h ${SOURCE}/src/*.cpp)
set(wrong "")
foreach(source ${sources})
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
    if(header MATCHES "(^|/)\\.\\.(/|$)" OR
       NOT header MATCHES "^(stripper|services|platform|kernels|testing)/")
      file(RELATIVE_PATH shown ${SOURCE} ${source})
      string(APPEND wrong "\n  ${shown}: #include \"${header}\"")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "includes that do not start at a layer's folder:${wrong}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files, every include from a layer's folder")
