// Our GIF reader against giflib, on the same bytes: the first image of the
// file, each row of colour indexes as ours lays it out on the page against
// the row giflib decodes.
//
// giflib is driven record by record (DGifGetRecordType, DGifGetImageDesc,
// DGifGetLine), which is what DGifSlurp does for each frame; DGifSlurp
// itself would allocate every frame from its descriptor unchecked and give
// up on a file whose later frames are damaged, and only the first frame is
// ours to compare. Where ours reads an image and giflib refuses the file,
// or the reverse, that is no finding; where both decode rows of the image,
// the rows both delivered must agree, once the documented rules below have
// set aside what our reader does differently on purpose. Anything else
// aborts: a finding.
//
// The rules where our reader differs on purpose, and why:
//
//  G1 The plane layout: our reader keeps the colour indexes as bit planes,
//     each picture row b page lines (bit 0 first), b the bits of the colour
//     table (of the screen's, when there is none): the pages the program
//     shows are made of one-bit lines. The rows are put together again here
//     before they are compared.
//  G2 Indexes beyond the colour table: the planes hold only the table's b
//     bits, so an index of the LZW stream that the table does not have
//     keeps its low b bits; giflib hands the whole index over. Compared
//     modulo 2^b.
//  G3 The frame alone: our reader gives the first image at its own size;
//     where it sits on the logical screen is the converter's business, and
//     giflib's frame is the frame alone too. The sizes must agree.
//  G4 A minimum code size of 1 (the smallest GIF has is 2; two colours are
//     written with 2): our reader widens the codes when the table's next
//     code needs the wider width, as for every size; giflib counts one
//     code ahead and for this size widens a code earlier. Not compared.
//  G5 Rows: our reader places only whole rows; giflib's row is taken only
//     when DGifGetLine said it decoded it (a failure after the last pel,
//     in the blocks that end the image, costs giflib that last row).

#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "differential.h"

namespace {

using namespace veldra;

struct Memory {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int memory_read(GifFileType* gif, GifByteType* out, int n) {
  auto* m = static_cast<Memory*>(gif->UserData);
  if (n <= 0 || m->at >= m->bytes.size()) return 0;
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), m->bytes.size() - m->at);
  std::memcpy(out, m->bytes.data() + m->at, take);
  m->at += take;
  return static_cast<int>(take);
}

struct Closer {
  void operator()(GifFileType* g) const {
    int error = 0;
    DGifCloseFile(g, &error);
  }
};

// The display row of the i-th stored row, interlaced: every eighth row from
// 0, every eighth from 4, every fourth from 2, every second from 1.
std::uint32_t display_row(std::uint32_t i, std::uint32_t height, bool interlaced) {
  if (!interlaced) return i;
  static constexpr std::uint32_t kStart[4] = {0, 4, 2, 1};
  static constexpr std::uint32_t kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    const std::uint32_t rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows) return kStart[pass] + i * kStep[pass];
    i -= rows;
  }
  return height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  fuzz::KeptLines ours_lines;
  const fuzz::OurRead ours = fuzz::read_ours("gif", bytes, ours_lines);
  if (ours.result.refused_header()) return 0;
  const int bits = ours.info.bits_per_pel;
  const std::uint32_t width = ours.info.size.width_pels;
  const std::uint32_t height = ours.info.size.height / static_cast<std::uint32_t>(bits);

  Memory memory{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&memory, memory_read, &error));
  if (!gif) return 0;
  GifRecordType record = UNDEFINED_RECORD_TYPE;
  for (;;) {
    if (DGifGetRecordType(gif.get(), &record) != GIF_OK) return 0;
    if (record == IMAGE_DESC_RECORD_TYPE) break;
    if (record == TERMINATE_RECORD_TYPE) return 0;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) return 0;
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) return 0;
      }
    }
  }
  if (DGifGetImageDesc(gif.get()) != GIF_OK) return 0;
  // giflib has just read the minimum code size, the last byte it took
  // (it reads no further ahead).
  if (memory.at == 0 || bytes[memory.at - 1] == 1) return 0;  // G4
  const GifImageDesc& desc = gif->Image;
  // G3.
  if (static_cast<std::uint32_t>(desc.Width) != width || static_cast<std::uint32_t>(desc.Height) != height) {
    fuzz::finding("frame size: ours %u x %u, giflib %d x %d", width, height, desc.Width, desc.Height);
  }
  if (width == 0 || height == 0) return 0;

  const unsigned mask = (1u << bits) - 1;  // G2
  std::vector<GifPixelType> row(width);
  std::uint32_t i = 0;
  for (; i < height; ++i) {
    const std::uint32_t y = display_row(i, height, desc.Interlace);
    // G1: the row's b page lines, all of them there.
    const std::uint32_t first_line = y * static_cast<std::uint32_t>(bits);
    if (!ours_lines.arrived(first_line + static_cast<std::uint32_t>(bits) - 1)) break;
    if (DGifGetLine(gif.get(), row.data(), static_cast<int>(width)) != GIF_OK) break;  // G5
    for (std::uint32_t x = 0; x < width; ++x) {
      unsigned index = 0;
      for (int k = 0; k < bits; ++k) {
        if (!ours_lines.arrived(first_line + static_cast<std::uint32_t>(k))) fuzz::finding("row %u: plane %d missing", y, k);
        index |= static_cast<unsigned>(ours_lines.pel(x, first_line + static_cast<std::uint32_t>(k))) << k;
      }
      if (index != (row[x] & mask)) {
        fuzz::finding("pel (%u, %u) of %u x %u%s, %d bits: ours %u, giflib %u", x, y, width, height,
                      desc.Interlace ? " interlaced" : "", bits, index, row[x] & mask);
      }
    }
  }
  if (std::getenv("DIFF_DUMP")) std::fprintf(stderr, "rows compared: %u of %u\n", i, height);
  return 0;
}
