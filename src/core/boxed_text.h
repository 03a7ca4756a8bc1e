#pragma once
// The notice boxes of the device leaves (scanning, the JLASER board, the
// device area) are stored as text runs: a double-line frame around lines
// padded to one inner width, the lines separated by CR LF.

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace veldra::core {

// Each line cut or padded with spaces to `inner` characters.
std::string boxed(std::initializer_list<std::string_view> lines, std::size_t inner);

}  // namespace veldra::core
