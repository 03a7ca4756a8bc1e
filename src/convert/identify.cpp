#include <algorithm>
#include <string>

#include "convert/converter.h"
#include "formats/table/identify.h"

namespace veldra::convert {

// What FILE/CHECK says of the file, from its first 132 bytes.
std::string identify_bytes(std::span<const std::uint8_t> bytes) {
  return formats::check_verdict(bytes.first(std::min(bytes.size(), formats::kCheckLength)));
}

}  // namespace veldra::convert
