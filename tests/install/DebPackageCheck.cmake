# Packs the build into its Debian package and checks the package with lintian: an error fails,
# the warnings and notes left are shown.
#   cmake -DROOT=<source dir> -DBUILD=<build dir> -DLINTIAN=<lintian> -P DebPackageCheck.cmake
if(NOT LINTIAN OR LINTIAN MATCHES "-NOTFOUND$")
  message(FATAL_ERROR "lintian is not installed (scripts/setup.sh installs it)")
endif()
execute_process(COMMAND "${ROOT}/scripts/deb-from-build.sh" "${BUILD}"
  RESULT_VARIABLE code OUTPUT_VARIABLE package ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "scripts/deb-from-build.sh failed (${code}):\n${err}")
endif()
execute_process(COMMAND ${LINTIAN} --fail-on error --info "${package}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lintian found errors in ${package} (${code}):\n${out}${err}")
endif()
message(STATUS "${package}\n${out}${err}")
