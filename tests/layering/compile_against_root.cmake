# Compiles include_one_header.cpp against the include root of one layer
# with one header included, and checks that the layer may include it or
# is refused it, as EXPECT says.
#
#   cmake -DCOMPILER=... -DROOT=<layer root> -DHEADER=<path> -DEXPECT=allowed|refused
#         -DFIXTURE=<include_one_header.cpp> -P compile_against_root.cmake
foreach(name COMPILER ROOT HEADER EXPECT FIXTURE)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "${name} is not given")
  endif()
endforeach()
if(NOT IS_DIRECTORY ${ROOT})
  message(FATAL_ERROR "no include root ${ROOT}")
endif()
execute_process(
  COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${ROOT} -DDESPACER_HOST_LAYER -DDESPACER_TESTING_LAYER
          "-DDESPACER_HEADER=\"${HEADER}\"" ${FIXTURE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "allowed")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should compile against ${ROOT}:\n${out}")
  endif()
elseif(EXPECT STREQUAL "refused")
  # Refused because the header is not there, not for any other fault.
  string(FIND "${out}" "${HEADER}" named)
  if(status EQUAL 0 OR named EQUAL -1)
    message(FATAL_ERROR "${HEADER} should be refused against ${ROOT} (status ${status}):\n${out}")
  endif()
  string(REGEX MATCH "[Nn]o such file|not found" missing "${out}")
  if(NOT missing)
    message(FATAL_ERROR "${HEADER} failed against ${ROOT} for another reason:\n${out}")
  endif()
  message(STATUS "refused as it should be: ${HEADER}")
else()
  message(FATAL_ERROR "EXPECT is allowed or refused, not ${EXPECT}")
endif()
