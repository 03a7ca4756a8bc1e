# embed_data(<target> <file> <symbol> [<file> <symbol> ...])
# Turns binary data files into a static library of byte arrays. Each file
# becomes `extern const unsigned char veldra_data_<symbol>[]` with the size in
# `veldra_data_<symbol>_size`.
function(embed_data target)
  set(args ${ARGN})
  set(sources)
  list(LENGTH args n)
  math(EXPR last "${n} - 1")
  foreach(i RANGE 0 ${last} 2)
    math(EXPR j "${i} + 1")
    list(GET args ${i} file)
    list(GET args ${j} sym)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${sym}.cpp)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYM=${sym}
              -P ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/EmbedFile.cmake
      VERBATIM)
    list(APPEND sources ${out})
  endforeach()
  add_library(${target} STATIC ${sources})
endfunction()
