#include <string>

#include "convert/converter.h"
#include "formats/identify.h"

namespace veldra::convert {

// What FILE/CHECK says of the file, from its first 132 bytes.
std::string identify_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 132) return " Error reading header or file too small";
  return formats::check_verdict(bytes.first(132));
}

}  // namespace veldra::convert
