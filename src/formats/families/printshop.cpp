/*
 * Reads a run of 572-byte graphics as one picture 77 bytes wide. Each pass reads seven graphics
 * and lays their 52 rows of 11 bytes side by side into one band. It places bands until the data
 * runs out or the sink reports it is full.
 */
#include "formats/families/printshop.h"

#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

class PrintShopReader final : public Reader {
 public:
  static constexpr std::size_t kGraphicBytes = 572, kRowBytes = 11, kRows = 52, kAcross = 7;
  static constexpr std::size_t kBandInput = kGraphicBytes * kAcross;  // 4004
  static constexpr std::uint32_t kLineBytes = kRowBytes * kAcross;    // 77

  ReadResult check_header(std::span<const std::uint8_t>, ReadContext&, HeaderInfo& info) override {
    info.size = {kLineBytes, kLineBytes * 8, kClipArtLibraryLines};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    std::vector<std::uint8_t> in(kBandInput), band(kRows * kLineBytes);
    for (;;) {
      // A band short of seven graphics is shown with the missing ones
      // clear.
      std::fill(in.begin(), in.end(), 0);
      std::size_t got = context.source.read(in.data(), in.size());
      if (got == 0) return ReadResult::complete();
      for (std::size_t j = 0; j < kRows; ++j) {
        for (std::size_t k = 0; k < kAcross; ++k) {
          // Row j of graphic k goes to byte k*11 of band line j. For example, graphic 2, row 5 is
          // read from offset 1144+55=1199 and written to offset 385+22=407.
          std::memcpy(&band[j * kLineBytes + k * kRowBytes], &in[k * kGraphicBytes + j * kRowBytes], kRowBytes);
        }
      }
      context.step();
      if (context.sink.place(band.data(), band.size())) return ReadResult::complete();
      if (got < in.size()) {
        // A short last read ends well only on a whole graphic: 1144 bytes is two graphics, while
        // 1200 leaves 56 bytes over.
        return got % kGraphicBytes == 0 ? ReadResult::complete()
                                        : ReadResult::ended_early("the last graphic is cut short");
      }
    }
  }
};

}  // namespace

std::unique_ptr<Reader> make_printshop_reader() { return std::make_unique<PrintShopReader>(); }

}  // namespace veldra::formats
