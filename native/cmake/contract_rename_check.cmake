# Shows that the contract holds the host to it: renaming one argument key in
# a copy of contract/host-contract.json, and nothing else, makes the host's
# command code fail to compile.
#
#   cmake -DCONTRACT_DIR=... -DWORK=... -DNODE=... -DCOMPILE_COMMANDS=...
#         -DGENERATED_DIR=... -DSOURCE=... -P contract_rename_check.cmake
#
# SOURCE is compiled (syntax only) with the flags the build uses for it, once
# against headers generated from an unchanged copy (which must compile) and
# once against headers generated from the copy with `path` of read_document
# renamed to `filePath` (which must not).
cmake_minimum_required(VERSION 3.25)

foreach(var CONTRACT_DIR WORK NODE COMPILE_COMMANDS GENERATED_DIR SOURCE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "contract_rename_check: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
foreach(variant original renamed)
  file(MAKE_DIRECTORY ${WORK}/${variant}/contract)
  file(COPY ${CONTRACT_DIR}/generate.mjs ${CONTRACT_DIR}/host-contract.json ${CONTRACT_DIR}/formats.json
       DESTINATION ${WORK}/${variant}/contract)
endforeach()

# Rename read_document's `path` argument in the second copy.
set(contract_file ${WORK}/renamed/contract/host-contract.json)
file(READ ${contract_file} contract)
string(JSON count LENGTH "${contract}" commands)
math(EXPR last "${count} - 1")
set(renamed FALSE)
foreach(i RANGE ${last})
  string(JSON name GET "${contract}" commands ${i} name)
  if(name STREQUAL "read_document")
    string(JSON key GET "${contract}" commands ${i} args 0 key)
    if(NOT key STREQUAL "path")
      message(FATAL_ERROR "read_document's first argument is `${key}`, not `path`: update this check")
    endif()
    string(JSON contract SET "${contract}" commands ${i} args 0 key "\"filePath\"")
    set(renamed TRUE)
  endif()
endforeach()
if(NOT renamed)
  message(FATAL_ERROR "read_document is not in the contract")
endif()
file(WRITE ${contract_file} "${contract}")

foreach(variant original renamed)
  execute_process(
    COMMAND ${NODE} ${WORK}/${variant}/contract/generate.mjs --cpp ${WORK}/${variant}/generated/contract
    RESULT_VARIABLE status ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "generating the ${variant} headers failed: ${error}")
  endif()
endforeach()

# The build's own command line for SOURCE, with the generated folder swapped
# and the output dropped.
file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
set(command_line "")
foreach(i RANGE ${last})
  string(JSON file GET "${commands}" ${i} file)
  if(file STREQUAL SOURCE)
    string(JSON command_line GET "${commands}" ${i} command)
    string(JSON directory GET "${commands}" ${i} directory)
    break()
  endif()
endforeach()
if(command_line STREQUAL "")
  message(FATAL_ERROR "${SOURCE} is not in ${COMPILE_COMMANDS}")
endif()
separate_arguments(arguments UNIX_COMMAND "${command_line}")

function(compile variant result_var output_var)
  set(args "")
  set(skip FALSE)
  foreach(arg IN LISTS arguments)
    if(skip)
      set(skip FALSE)
      continue()
    endif()
    if(arg STREQUAL "-o" OR arg STREQUAL "-MF" OR arg STREQUAL "-MT" OR arg STREQUAL "-MQ")
      set(skip TRUE)
      continue()
    endif()
    if(arg STREQUAL "-MD" OR arg STREQUAL "-MMD" OR arg STREQUAL "-c")
      continue()
    endif()
    string(REPLACE "${GENERATED_DIR}" "${WORK}/${variant}/generated" arg "${arg}")
    list(APPEND args "${arg}")
  endforeach()
  execute_process(COMMAND ${args} -fsyntax-only WORKING_DIRECTORY ${directory}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${result_var} ${status} PARENT_SCOPE)
  set(${output_var} "${out}" PARENT_SCOPE)
endfunction()

compile(original status output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} does not compile against the unchanged contract:\n${output}")
endif()
compile(renamed status output)
if(status EQUAL 0)
  message(FATAL_ERROR "${SOURCE} still compiles after read_document's `path` was renamed in the contract")
endif()
if(NOT output MATCHES "kPath")
  message(FATAL_ERROR "the compile failed, but not over the renamed key:\n${output}")
endif()
message(STATUS "renaming read_document's `path` in the contract breaks ${SOURCE}, as it should")
