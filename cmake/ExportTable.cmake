# Export tables: what a library or the program exports, made from the one list of rows that also
# gives its entries. Three steps:
#
#   export_table_names(<out-var> TABLE <file> ROWS <macro>...)
#       The names of a table's rows of the given kinds, in table order: the first argument of
#       every line that starts with "<macro>(". A changed table configures the build again.
#
#   export_table(<target> NAMES <name>... [CLASSES <class>...] [CHECK <test-name>])
#       Exports exactly these functions (and, for each class, its members, virtual table and
#       type information). For a shared library: a linker version script that hides everything
#       else. For an executable: a dynamic list. For a static or interface library: a dynamic
#       list that every executable linking the target takes, next to its own. The names go to a
#       file (one a line, "class <name>" for a class) that the check reads. CHECK registers the
#       test that compares what the built target exports (nm -D) with the names.
#
#   export_table_check(<test-name> BINARY <target> TABLES <target>... [MEMBERS_FROM <archive>])
#       The same test for a binary that carries the tables of other targets (the program exports
#       the platform library's table and its forwarders'). MEMBERS_FROM is the archive that
#       defines the members of the tables' classes.

set(EXPORT_TABLE_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh)

function(export_table_names out)
  cmake_parse_arguments(A "" "TABLE" "ROWS" ${ARGN})
  if(NOT A_TABLE OR NOT A_ROWS)
    message(FATAL_ERROR "export_table_names: TABLE and ROWS are required")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${A_TABLE})
  list(JOIN A_ROWS "|" _kinds)
  file(STRINGS ${A_TABLE} _rows REGEX "^(${_kinds})\\(")
  set(_names "")
  foreach(_row IN LISTS _rows)
    string(REGEX REPLACE "^[A-Za-z0-9_]+\\(([A-Za-z0-9_]+).*" "\\1" _name "${_row}")
    list(APPEND _names ${_name})
  endforeach()
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

function(export_table target)
  cmake_parse_arguments(A "" "CHECK" "NAMES;CLASSES" ${ARGN})
  if(NOT A_NAMES)
    message(FATAL_ERROR "export_table(${target}): the table gives no names")
  endif()
  get_target_property(_type ${target} TYPE)

  # The C names, then each class's virtual table, type information and its name by their
  # mangled names; the members themselves by the class's C++ name.
  set(_c "")
  set(_cxx "")
  set(_list "")
  foreach(_n IN LISTS A_NAMES)
    string(APPEND _c "  ${_n};\n")
    string(APPEND _list "${_n}\n")
  endforeach()
  foreach(_cls IN LISTS A_CLASSES)
    string(LENGTH ${_cls} _len)
    string(APPEND _c "  _ZTV${_len}${_cls};\n  _ZTI${_len}${_cls};\n  _ZTS${_len}${_cls};\n")
    string(APPEND _cxx "    ${_cls}::*;\n")
    string(APPEND _list "class ${_cls}\n")
  endforeach()
  if(A_CLASSES)
    set(_cxx "  extern \"C++\" {\n${_cxx}  };\n")
  endif()

  if(_type STREQUAL "SHARED_LIBRARY")
    # Version script lines sit one level deeper, under "global:".
    string(REPLACE "\n  " "\n    " _global "\n${_c}${_cxx}")
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(GENERATE OUTPUT ${_file}
      CONTENT "{\n  global:${_global}  local:\n    *;\n};\n")
    target_link_options(${target} PRIVATE -Wl,--version-script=${_file})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_file})
  else()
    set(_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.dynlist)
    file(GENERATE OUTPUT ${_file} CONTENT "{\n${_c}${_cxx}};\n")
    if(_type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE -Wl,--dynamic-list=${_file})
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${_file})
    else()
      target_link_options(${target} INTERFACE -Wl,--dynamic-list=${_file})
      set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_DEPENDS ${_file})
    endif()
  endif()

  set(_names_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
  file(GENERATE OUTPUT ${_names_file} CONTENT "${_list}")
  set_target_properties(${target} PROPERTIES EXPORT_NAMES_FILE ${_names_file})

  if(A_CHECK)
    export_table_check(${A_CHECK} BINARY ${target} TABLES ${target})
  endif()
endfunction()

function(export_table_check name)
  cmake_parse_arguments(A "" "BINARY;MEMBERS_FROM" "TABLES" ${ARGN})
  if(NOT QUORVELIN_BUILD_TESTS)
    return()
  endif()
  set(_files "")
  foreach(_t IN LISTS A_TABLES)
    get_target_property(_f ${_t} EXPORT_NAMES_FILE)
    if(NOT _f)
      message(FATAL_ERROR "export_table_check(${name}): ${_t} has no export table")
    endif()
    list(APPEND _files ${_f})
  endforeach()
  set(_members "")
  if(A_MEMBERS_FROM)
    set(_members --members-from $<TARGET_FILE:${A_MEMBERS_FROM}>)
  endif()
  add_test(NAME ${name}
    COMMAND ${EXPORT_TABLE_CHECK_SCRIPT} $<TARGET_FILE:${A_BINARY}> ${_members} ${_files})
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()
