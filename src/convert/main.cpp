/*
 * Runs the converter on the arguments after the program name and exits with its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "convert/converter.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return veldra::convert::run(args, std::cout, std::cerr);
}
