#include "app/page_dump.h"

#include <cstdio>
#include <vector>

#include "core/byte_spans.h"

namespace veldra::app {

bool write_page_pbm(core::PageStore& page, const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    error = "cannot create " + path;
    return false;
  }
  const std::uint32_t w = page.width();
  const std::uint32_t n = page.length();
  bool ok = std::fprintf(f, "P4\n%u %u\n", w * 8, n) > 0;
  std::vector<std::uint8_t> row(w);
  for (std::uint32_t y = 0; y < n && ok; ++y) {
    const std::uint8_t* line = page.line(core::Cursor::One, y);
    core::invert_bytes(row.data(), line, w);
    ok = std::fwrite(row.data(), 1, w, f) == w;
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) error = "cannot write " + path;
  return ok;
}

}  // namespace veldra::app
