# The converter page (web/convert.html): veldra-convert built with
# Emscripten beside the editor's page, into the same page/ folder. It links
# the converter's library as the command line does; PNG goes through the
# browser as in the editor's page (src/platform/web/images), which waits on
# the browser through Asyncify. There are no threads: one file at a time.

set(VELDRA_WEB_OUT ${CMAKE_BINARY_DIR}/page)
add_executable(veldra-convert-web src/convert/web/main.cpp)
target_link_libraries(veldra-convert-web PRIVATE veldra_convert)
set_target_properties(veldra-convert-web PROPERTIES
  OUTPUT_NAME veldra-convert
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${VELDRA_WEB_OUT})
target_link_options(veldra-convert-web PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=0
  -sASYNCIFY=1
  # The converter reaches the browser's PNG encoder from a few calls deep.
  -sASYNCIFY_STACK_SIZE=65536
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall']"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']")

set(VELDRA_CONVERT_PAGE_STATIC convert.html veldra-convert-page.js)
foreach(file IN LISTS VELDRA_CONVERT_PAGE_STATIC)
  add_custom_command(
    OUTPUT ${VELDRA_WEB_OUT}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${VELDRA_WEB_OUT}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file}
    VERBATIM)
  list(APPEND VELDRA_CONVERT_PAGE_OUT ${VELDRA_WEB_OUT}/${file})
endforeach()
add_custom_target(veldra-convert-page ALL DEPENDS ${VELDRA_CONVERT_PAGE_OUT})
add_dependencies(veldra-convert-web veldra-convert-page)
# emcc's optimiser needs Debian's node modules at the link (cmake/Web.cmake).
set_target_properties(veldra-convert-web PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${VELDRA_NODE_PATH}")
