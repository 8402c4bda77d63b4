# Copies data files another build of the same tree made, instead of running
# their generators again (see varovm_data_command in the top CMakeLists.txt).
#
#   cmake -DFROM=BUILD -DTO=BUILD -P datacopy.cmake FILE...
#
# Each FILE is a path relative to the build directories. A FILE ending in
# .lst is a generator's list of what it wrote into the install tree, one name
# a line relative to game/ (either slash): the files it names come too.
set(files)
math(EXPR last "${CMAKE_ARGC} - 1")
set(scriptseen OFF)
foreach(i RANGE 1 ${last})
  if(scriptseen)
    list(APPEND files "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "-P")
    math(EXPR next "${i} + 1")
    set(scriptindex ${next})
  elseif(DEFINED scriptindex AND i EQUAL scriptindex)
    set(scriptseen ON)
  endif()
endforeach()
foreach(f ${files})
  if(NOT EXISTS "${FROM}/${f}")
    message(FATAL_ERROR "datacopy: ${FROM}/${f} is missing: build the data there first")
  endif()
  get_filename_component(dir "${TO}/${f}" DIRECTORY)
  file(MAKE_DIRECTORY "${dir}")
  file(COPY_FILE "${FROM}/${f}" "${TO}/${f}" ONLY_IF_DIFFERENT)
  if(f MATCHES "[.]lst$")
    file(STRINGS "${FROM}/${f}" names)
    foreach(name ${names})
      string(REPLACE "\\" "/" name "${name}")
      if(NOT EXISTS "${FROM}/game/${name}")
        message(FATAL_ERROR "datacopy: ${FROM}/game/${name}, named in ${f}, is missing")
      endif()
      get_filename_component(dir "${TO}/game/${name}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      file(COPY_FILE "${FROM}/game/${name}" "${TO}/game/${name}" ONLY_IF_DIFFERENT)
    endforeach()
  endif()
endforeach()
