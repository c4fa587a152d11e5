# Checks the include direction of a library's layers: every file of LAYERS_FILE's lists may
# include only files of its own layer or of an earlier one. Includes that name no file of the
# lists must not point into the library's own folders either.
#   cmake -DROOT=<library folder> -DLAYERS_FILE=<layers.cmake> -DPREFIX=<name prefix> -P check_layers.cmake
include(${LAYERS_FILE})

set(_index 0)
foreach(_layer IN LISTS ${PREFIX}_LAYERS)
  foreach(_file IN LISTS ${PREFIX}_LAYER_${_layer})
    set(_layer_of_${_file} ${_index})
    set(_name_of_${_file} ${_layer})
  endforeach()
  math(EXPR _index "${_index} + 1")
endforeach()

set(_failures 0)
foreach(_layer IN LISTS ${PREFIX}_LAYERS)
  foreach(_file IN LISTS ${PREFIX}_LAYER_${_layer})
    file(STRINGS ${ROOT}/${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(_line IN LISTS _lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" _inc "${_line}")
      if(DEFINED _layer_of_${_inc})
        if(_layer_of_${_inc} GREATER _layer_of_${_file})
          message(SEND_ERROR "${_file} (${_name_of_${_file}}) includes ${_inc}, "
                             "of the later layer ${_name_of_${_inc}}")
          math(EXPR _failures "${_failures} + 1")
        endif()
      elseif(EXISTS ${ROOT}/${_inc})
        message(SEND_ERROR "${_file} includes ${_inc}, which no layer lists")
        math(EXPR _failures "${_failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_failures GREATER 0)
  message(FATAL_ERROR "${_failures} include(s) against the layer order")
endif()
