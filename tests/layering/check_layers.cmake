# Fails when a file under src/ includes a folder of a layer above its own: the layers run one way,
# in the order data flows through them. Link order catches an upward call into another library;
# this catches the includes too, header-only ones and those within one library.
#   cmake -DSRC=<src folder> -P check_layers.cmake
set(layers bytes frames beacon texts files store load live audio archive share alert serve app ui)
# The batch command's files (app/) sit beside the window (ui/), and neither uses the other, except
# the window's main, which lives in app/ and starts the window.
set(allowed_exceptions "app/window_main.cpp:ui")

set(problems "")
list(LENGTH layers layer_count)
math(EXPR last "${layer_count} - 1")
foreach(index RANGE ${last})
  list(GET layers ${index} layer)
  # What this layer may include: itself and every layer before it.
  list(SUBLIST layers 0 ${index} below)
  set(may ${below} ${layer})
  if(layer STREQUAL "ui")
    list(REMOVE_ITEM may app)
  endif()
  file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/${layer}/*.h ${SRC}/${layer}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${SRC}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z_]+)/.*" "\\1" target "${line}")
      list(FIND layers ${target} known)
      if(known EQUAL -1)
        continue()
      endif()
      list(FIND may ${target} fine)
      list(FIND allowed_exceptions "${file}:${target}" excepted)
      if(fine EQUAL -1 AND excepted EQUAL -1)
        string(APPEND problems "  ${file} includes ${target}/ (layer ${layer} may include: ${may})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that run upward:\n${problems}")
endif()
message(STATUS "Every include under ${SRC} runs downward")
