# Installs the build into a fresh prefix and runs the installed headless converter from there.
#   cmake -DBUILD=<build dir> -DPREFIX=<empty folder to use> -DVERSION=<x.y.z> -P InstallCheck.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "install failed (${code}):\n${out}${err}")
endif()

set(expected
  bin/quorell bin/quorell-cli
  lib/quorell/quorell lib/quorell/quorell-cli lib/quorell/reg.enc
  lib/quorell/Converter_2.0.zip.enc lib/quorell/Lang/English.xml
  share/quorell/reg.enc share/quorell/Converter_2.0.zip.enc share/quorell/Lang/English.xml
  share/applications/quorell.desktop share/metainfo/quorell.metainfo.xml
  lib/systemd/user/quorell-watch@.service
  share/doc/quorell/user-guide.html share/doc/quorell/images/main-empty.png
  share/icons/hicolor/scalable/apps/quorell.svg)
foreach(size 16 22 24 32 48 64 128 256 512)
  list(APPEND expected share/icons/hicolor/${size}x${size}/apps/quorell.png)
endforeach()
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "missing after install: ${path}")
  endif()
endforeach()
# The data files, the same on every architecture, are reached from the application folder by links.
foreach(name reg.enc Converter_2.0.zip.enc Lang)
  if(NOT IS_SYMLINK "${PREFIX}/lib/quorell/${name}")
    message(FATAL_ERROR "lib/quorell/${name} is not a link into share/quorell/")
  endif()
endforeach()
if(EXISTS "${PREFIX}/lib/quorell/ffmpeg" OR IS_SYMLINK "${PREFIX}/lib/quorell/ffmpeg")
  message(FATAL_ERROR "the build's encoder link was installed")
endif()

# A user of their own, so nothing of the machine's settings is read or written.
set(home "${PREFIX}/home")
file(MAKE_DIRECTORY "${home}")
set(env ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/config
        XDG_DATA_HOME=${home}/data --unset=XDG_DOCUMENTS_DIR)

# Run through the link in bin/, from a folder that is not the program's.
execute_process(COMMAND ${env} "${PREFIX}/bin/quorell-cli" --list WORKING_DIRECTORY "${home}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
# Nothing on standard error: a language file or package not found through the links says so there.
if(NOT code EQUAL 0 OR NOT out MATCHES "\n  MP4  \\[" OR NOT err STREQUAL "")
  message(FATAL_ERROR "installed quorell-cli --list failed (${code}):\n${err}\n${out}")
endif()

# No encoder beside the installed program: the one on the search path is named and runs.
execute_process(COMMAND ${env} "${PREFIX}/bin/quorell-cli" --version WORKING_DIRECTORY "${home}"
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0 OR NOT out MATCHES "^quorell-cli ${VERSION}\nencoder: /[^\n]*ffmpeg\nffmpeg version "
   OR out MATCHES "encoder: ${PREFIX}")
  message(FATAL_ERROR "installed quorell-cli --version (${code}):\n${out}${err}")
endif()
message(STATUS "${out}")
