# Checks that every source of the program includes only its own layer and the layers below it,
# and that the standard-library layers include no Qt header. Run by the build (cmake/Layers.cmake)
# with -DSOURCE_DIR=<project> -DSTAMP=<file to touch on success>.
#
# The layers, lowest first, and what each may include besides itself:
#
#   core/base        standard library only
#   core             core/base, Qt Core
#   convert/model    core/base
#   convert/formula  convert/model
#   convert/read/base     convert/model (the reader's error and text helpers)
#   convert/read/biff     convert/read/base (byte cursor, formula tokens)
#   convert/read/cfb      convert/read/biff
#   convert/read/crypto   convert/read/biff
#   convert/read/package  convert/read/base (zip and XML)
#   convert/read/excel    convert/read/package (what every Excel format shares)
#   convert/read/xlsx     convert/read/excel
#   convert/read/xlsb     convert/read/excel, convert/read/biff
#   convert/read/xls      convert/read/excel, convert/read/biff, convert/read/crypto
#   convert/read          (the dispatcher) convert/read/xlsx, convert/read/xlsb, convert/read/xls,
#                         convert/read/cfb, convert/read/crypto
#   convert/ods      convert/formula, convert/model
#   convert          (the run, automation/) core, convert/read, convert/ods, convert/formula, convert/model
#   joblist          core
#   joblist/gui      joblist, core, Qt Widgets
#   convert/tool     (the command-line tool) convert, joblist (the same folder walk as the window)
#   convert/engine   (the engine command, no Qt) convert/read, convert/ods
#   app              everything
#
# A folder belongs to the longest layer name it starts with; what a layer may include, the layers
# it may include may include too.

cmake_minimum_required(VERSION 3.25)

set(CW_READ_LAYERS convert/read/base convert/read/biff convert/read/cfb convert/read/crypto convert/read/package
    convert/read/excel convert/read/xlsx convert/read/xlsb convert/read/xls convert/read)
set(CW_LAYERS core/base core convert/model convert/formula ${CW_READ_LAYERS} convert/ods convert joblist joblist/gui
    convert/tool convert/engine app)
set(CW_BELOW_core/base "")
set(CW_BELOW_core core/base)
set(CW_BELOW_convert/model core/base)
set(CW_BELOW_convert/formula convert/model)
set(CW_BELOW_convert/read/base convert/model)
set(CW_BELOW_convert/read/biff convert/read/base)
set(CW_BELOW_convert/read/cfb convert/read/biff)
set(CW_BELOW_convert/read/crypto convert/read/biff)
set(CW_BELOW_convert/read/package convert/read/base)
set(CW_BELOW_convert/read/excel convert/read/package)
set(CW_BELOW_convert/read/xlsx convert/read/excel)
set(CW_BELOW_convert/read/xlsb convert/read/excel convert/read/biff)
set(CW_BELOW_convert/read/xls convert/read/excel convert/read/biff convert/read/crypto)
set(CW_BELOW_convert/read convert/read/xlsx convert/read/xlsb convert/read/xls convert/read/cfb convert/read/crypto)
set(CW_BELOW_convert/ods convert/formula convert/model)
set(CW_BELOW_convert core convert/read convert/ods convert/formula convert/model)
set(CW_BELOW_joblist core)
set(CW_BELOW_joblist/gui joblist core)
set(CW_BELOW_convert/tool convert joblist core)
set(CW_BELOW_convert/engine convert/read convert/ods)
set(CW_BELOW_app core convert joblist joblist/gui)
# Layers of the standard library alone.
set(CW_NO_QT core/base convert/model convert/formula ${CW_READ_LAYERS} convert/ods convert/engine)

# The layer a path (a source file or an included header, relative to the project) belongs to.
function(cw_layer_of path out)
  set(found "")
  set(length 0)
  foreach(layer ${CW_LAYERS})
    string(LENGTH "${layer}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${layer}/" AND n GREATER length)
      set(found ${layer})
      set(length ${n})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every layer a layer may include: itself and, transitively, the layers below it.
function(cw_reachable layer out)
  set(result ${layer})
  set(pending ${CW_BELOW_${layer}})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST result)
      list(APPEND result ${next})
      list(APPEND pending ${CW_BELOW_${next}})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/core/*.h ${SOURCE_DIR}/core/*.cpp ${SOURCE_DIR}/convert/*.h ${SOURCE_DIR}/convert/*.cpp
     ${SOURCE_DIR}/joblist/*.h ${SOURCE_DIR}/joblist/*.cpp ${SOURCE_DIR}/app/*.h ${SOURCE_DIR}/app/*.cpp)
foreach(source ${sources})
  cw_layer_of(${source} layer)
  if(NOT layer)
    continue()
  endif()
  cw_reachable(${layer} allowed)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${includes})
    if(line MATCHES "[<\"]([^>\"]+)[>\"]")
      set(header ${CMAKE_MATCH_1})
    else()
      continue()
    endif()
    if(line MATCHES "<Q" AND layer IN_LIST CW_NO_QT)
      list(APPEND problems "${source}: ${header}: this layer uses the standard library only")
      continue()
    endif()
    cw_layer_of(${header} target)
    if(target AND NOT target IN_LIST allowed)
      list(APPEND problems "${source}: ${header}: ${layer} may not include ${target}")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Includes that break the layers (see cmake/CheckLayers.cmake):\n  ${text}")
endif()
file(TOUCH ${STAMP})
