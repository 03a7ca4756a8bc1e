# One static library per folder of src/, and the direction of the
# dependencies between them checked at build time.
#
#   veldra_folder_library(<folder> [USES <folder>...] [LIBS <target>...]
#                         [EXCLUDE <file>...])
#
# builds src/<folder>/*.cpp (not its subfolders) into veldra_<folder>, with
# "/" written "_" (src/imageops/leaves becomes veldra_imageops_leaves). It
# links the libraries of the folders it USES and the outside LIBS. A folder
# may include headers of its own, of the folders it uses and of whatever
# those may include in turn; anything else of ours is a wrong-way include.
# Before the library compiles, a check reads every #include "x/y.h" of the
# folder's files and stops the build on one that reaches a folder it may not
# use (see CheckIncludes.cmake).
#
# A folder with no files yet makes no library; the folders that use it skip
# it until it has some, so a new folder needs nothing but its line below
# (and its first file). The pattern for a subsystem with a pure part and
# menu leaves, as imageops has:
#
#   veldra_folder_library(print        USES core)
#   veldra_folder_library(print/leaves USES print ui draw)
#
# then add both to the USES of app.

set(VELDRA_SOURCE_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/src)

function(veldra_folder_target out folder)
  string(REPLACE "/" "_" id "${folder}")
  set(${out} veldra_${id} PARENT_SCOPE)
endfunction()

function(veldra_folder_library folder)
  cmake_parse_arguments(ARG "" "" "USES;LIBS;EXCLUDE" ${ARGN})
  veldra_folder_target(target ${folder})

  # What the folder may include: the folders it uses and all they may use.
  set(allowed ${ARG_USES})
  foreach(used IN LISTS ARG_USES)
    get_property(used_allowed GLOBAL PROPERTY VELDRA_ALLOWED_${used})
    list(APPEND allowed ${used_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY VELDRA_ALLOWED_${folder} "${allowed}")

  set(dir ${VELDRA_SOURCE_ROOT}/${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${dir}/${excluded})
  endforeach()
  if(NOT sources AND NOT headers)
    return()
  endif()

  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${VELDRA_SOURCE_ROOT})
  foreach(used IN LISTS ARG_USES)
    veldra_folder_target(used_target ${used})
    if(TARGET ${used_target})
      target_link_libraries(${target} ${scope} ${used_target})
    endif()
  endforeach()
  if(ARG_LIBS)
    target_link_libraries(${target} ${scope} ${ARG_LIBS})
  endif()

  # The include check runs again whenever a file of the folder changes.
  # Excluded files (a main built on its own) are not the library's.
  set(checked ${sources} ${headers})
  set(rules ${CMAKE_CURRENT_BINARY_DIR}/include_rules/${target}.cmake)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/include_rules/${target}.checked)
  file(CONFIGURE OUTPUT ${rules} CONTENT
       "set(SOURCE_ROOT \"${VELDRA_SOURCE_ROOT}\")\nset(FOLDER \"${folder}\")\nset(ALLOWED \"${allowed}\")\nset(FILES \"${checked}\")\n"
       @ONLY)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSTAMP=${stamp} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckIncludes.cmake
    DEPENDS ${checked} ${rules} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckIncludes.cmake
    COMMENT "Checking the includes of src/${folder}"
    VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
