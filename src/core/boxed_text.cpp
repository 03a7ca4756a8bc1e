/*
 * Builds the frame from single-byte frame characters: a top edge, one walled row per line, and a
 * bottom edge with no CR LF after it.
 */
#include "core/boxed_text.h"

namespace veldra::core {

std::string boxed(std::initializer_list<std::string_view> lines, std::size_t inner) {
  std::string box = "\xC9" + std::string(inner, '\xCD') + "\xBB\r\n";
  for (std::string_view line : lines) {
    std::string padded(line.substr(0, inner));
    padded.resize(inner, ' ');
    box += "\xBA" + padded + "\xBA\r\n";
  }
  box += "\xC8" + std::string(inner, '\xCD') + "\xBC";
  return box;
}

}  // namespace veldra::core
