#include <string>

#include "convert/converter.h"
#include "formats/signatures.h"

namespace veldra::convert {

std::string identify_bytes(std::span<const std::uint8_t> bytes) {
  if (platform::looks_like_host_image(bytes)) return " PNG or netpbm picture";
  auto found = formats::recognise(bytes.first(std::min(bytes.size(), formats::kSignatureBytes)));
  if (!found) return " Unrecognizable file header";
  const formats::FormatRow* row = formats::find_format(found->id);
  return std::string(" ") + (row ? std::string(row->description) : "a known format without a reader");
}

}  // namespace veldra::convert
