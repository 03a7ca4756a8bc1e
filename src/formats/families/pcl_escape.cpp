#include "formats/families/pcl_escape.h"

namespace veldra::formats {

namespace pcl {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_upper_terminator(int c) { return c >= '@' && c <= '^'; }
bool is_lower_terminator(int c) { return c >= '`' && c <= '~'; }

// A decimal parameter of one to four digits; `next` gets the character
// after it (the command letter). False when no digit starts it.
bool read_parameter(InputStream& in, int first, int& value, int& next) {
  if (!is_digit(first)) {
    next = first;
    return false;
  }
  value = first - '0';
  int c = in.get();
  for (int digits = 1; digits < 4 && is_digit(c); ++digits) {
    value = value * 10 + (c - '0');
    c = in.get();
  }
  next = c;
  return true;
}

}  // namespace pcl

}  // namespace veldra::formats
