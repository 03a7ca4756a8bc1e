#pragma once
// PCL escape sequences with decimal parameters, read by the LaserJet and the
// soft-font readers.

#include "formats/frame/frame.h"

namespace veldra::formats {

namespace pcl {

inline constexpr int kEsc = 0x1B;

bool is_digit(int c);
bool is_upper_terminator(int c);
bool is_lower_terminator(int c);
// A decimal parameter of one to four digits; `next` gets the character
// after it (the command letter). False when no digit starts it.
bool read_parameter(InputStream& in, int first, int& value, int& next);

}  // namespace pcl

}  // namespace veldra::formats
