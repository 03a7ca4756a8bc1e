# The web page: the editor built with Emscripten, on the HTML5 back end in
# src/platform/web. Included from the top CMakeLists.txt when the toolchain is
# Emscripten (preset "web"); nothing here is built natively.
#
# The program waits for keys inside nested loops and leaves them by C++
# exceptions (the resume points). Asyncify lets those waits give the browser
# its turn without turning the loops inside out; -fexceptions keeps the
# exceptions. VELDRA_WEB_ASYNCIFY=OFF builds the page without it, only to
# measure what Asyncify costs: that page cannot wait for a key.

option(VELDRA_WEB_ASYNCIFY "Build the page with Asyncify (without it the page cannot run)" ON)

veldra_folder_library(platform/web USES platform)

set(VELDRA_WEB_OUT ${CMAKE_BINARY_DIR}/page)
add_executable(veldra-web src/app/web/main.cpp src/app/web/page_bench.cpp)
target_link_libraries(veldra-web PRIVATE veldra_app veldra_platform_web)
# The page's own figures time the native benchmarks' noise page.
target_include_directories(veldra-web PRIVATE ${CMAKE_SOURCE_DIR}/bench/support)
set_target_properties(veldra-web PROPERTIES
  OUTPUT_NAME veldra
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${VELDRA_WEB_OUT})
target_link_options(veldra-web PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -sTOTAL_STACK=1048576
  -sENVIRONMENT=web
  -sMODULARIZE=0
  -sEXIT_RUNTIME=0
  -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','HEAPU8','HEAP32','addRunDependency','removeRunDependency']"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']")
# Debian's emcc runs its JavaScript optimiser with `node` when it links, and
# that node may not search Debian's node modules ("Cannot find module
# 'acorn'"): the link gets NODE_PATH however the build was started.
set(VELDRA_NODE_PATH "$ENV{NODE_PATH}")
if(NOT VELDRA_NODE_PATH)
  set(VELDRA_NODE_PATH /usr/share/nodejs)
endif()
set_target_properties(veldra-web PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${VELDRA_NODE_PATH}")

if(VELDRA_WEB_ASYNCIFY)
  # The stack Asyncify saves while the program sleeps: the deepest wait
  # (a menu inside a leaf inside a menu) is far below this.
  target_link_options(veldra-web PRIVATE -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=262144)
endif()

# The page around the program: the HTML, its script and style, and the
# file list both pages share (the converter's page, cmake/WebConvert.cmake).
set(VELDRA_WEB_STATIC index.html veldra-page.js veldra-page.css veldra-files.js)
foreach(file IN LISTS VELDRA_WEB_STATIC)
  add_custom_command(
    OUTPUT ${VELDRA_WEB_OUT}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${VELDRA_WEB_OUT}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/web/${file}
    VERBATIM)
  list(APPEND VELDRA_WEB_STATIC_OUT ${VELDRA_WEB_OUT}/${file})
endforeach()
add_custom_target(veldra-page ALL DEPENDS ${VELDRA_WEB_STATIC_OUT})
add_dependencies(veldra-web veldra-page)
