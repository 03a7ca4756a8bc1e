/*
 * Writes the whole page store as one PBM: width bytes times eight pels across, one image row per
 * page line.
 */
#include "app/page_dump.h"

#include "platform/host_images.h"

namespace veldra::app {

bool write_page_pbm(core::PageStore& page, const std::string& path, std::string& error) {
  return platform::save_bits_pbm(
      path, static_cast<int>(page.width() * 8), static_cast<int>(page.length()),
      [&page](int y) { return page.line(core::Cursor::One, static_cast<std::uint32_t>(y)); }, error);
}

}  // namespace veldra::app
