#pragma once
// The largest range the image and print benchmarks time: a page 8192 pels
// (1024 bytes) wide and 8192 lines high, 8 MB in conventional blocks of
// 32 KB, filled with noise so that filters and encoders see every pattern.
// The native benchmarks and the web page's figures use the same page, so
// their timings compare.

#include <cstddef>
#include <cstdint>

#include "core/page_store.h"
#include "platform/memory.h"

namespace veldra::bench {

struct NoisePage {
  static constexpr std::uint16_t kWidth = 1024;
  static constexpr std::uint32_t kLines = 8192;
  // One block more than the range needs: the last block carries the
  // end-of-page marker.
  static constexpr int kBlocks = static_cast<int>(kLines * kWidth / core::PageStore::kBlockBytes) + 1;

  platform::DosMemory memory{static_cast<std::size_t>(kBlocks) * core::PageStore::kBlockBytes};
  platform::EmsDriver ems{0};
  core::PageStore page{ems};

  NoisePage() {
    for (int b = 0; b < kBlocks; ++b) page.add_conventional_block(memory.allocate(core::PageStore::kBlockBytes));
    page.set_width(kWidth);
    page.clear();
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (std::uint32_t y = 0; y < kLines; ++y) {
      std::uint8_t* line = page.line(core::Cursor::One, y);
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        line[x] = static_cast<std::uint8_t>(s >> 24);
      }
    }
  }
};

}  // namespace veldra::bench
