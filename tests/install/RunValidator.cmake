# Runs a validator; its absence is a failure, not a pass.
#   cmake -DTOOL=<program> -DARGS=<arguments separated by |> -P RunValidator.cmake
if(NOT TOOL OR TOOL MATCHES "-NOTFOUND$")
  message(FATAL_ERROR "the validator is not installed (scripts/setup.sh installs it)")
endif()
string(REPLACE "|" ";" arguments "${ARGS}")
execute_process(COMMAND ${TOOL} ${arguments} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${TOOL} failed (${code}):\n${out}${err}")
endif()
message(STATUS "${out}${err}")
