# Script mode: -DIN=<binary file> -DOUT=<cpp file> -DSYM=<name>
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char veldra_data_${SYM}[];\n"
  "extern const std::size_t veldra_data_${SYM}_size;\n"
  "const unsigned char veldra_data_${SYM}[] = {\n${bytes}0};\n"
  "const std::size_t veldra_data_${SYM}_size = ${size};\n")
