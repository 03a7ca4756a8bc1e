/*
 * Reads two clip-art library formats as one picture declared kLibraryLines tall. PrintShopReader
 * reads fixed-size graphics in groups of seven and interleaves their rows into bands.
 * NewsMasterReader walks graphics that each carry their own row count and width, and places each
 * row at the left of a fixed-width line. Both readers stop early when the sink reports that it is
 * full. Both end with a complete result when the file ends on a graphic boundary.
 */
#include "formats/families/libraries.h"

#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

// The declared height; the sink stops taking rows once it is full, even if the library goes on.
constexpr std::uint32_t kLibraryLines = 6000;

class PrintShopReader final : public Reader {
 public:
  static constexpr std::size_t kGraphicBytes = 572, kRowBytes = 11, kRows = 52, kAcross = 7;
  static constexpr std::size_t kBandInput = kGraphicBytes * kAcross;  // 4004
  static constexpr std::uint32_t kLineBytes = kRowBytes * kAcross;    // 77

  ReadResult check_header(std::span<const std::uint8_t>, ReadContext&, HeaderInfo& info) override {
    info.size = {kLineBytes, kLineBytes * 8, kLibraryLines};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    std::vector<std::uint8_t> in(kBandInput), band(kRows * kLineBytes);
    for (;;) {
      // A band short of seven graphics is shown with the missing ones
      // clear.
      std::fill(in.begin(), in.end(), 0);
      // Reads up to one band of seven graphics; the last band may be shorter.
      std::size_t got = context.source.read(in.data(), in.size());
      if (got == 0) return ReadResult::complete();
      // Row j of graphic k goes to band line j at byte k * 11. Graphic 2, row 3, for example, is
      // copied from input offset 1177 to band offset 253.
      for (std::size_t j = 0; j < kRows; ++j) {
        for (std::size_t k = 0; k < kAcross; ++k) {
          std::memcpy(&band[j * kLineBytes + k * kRowBytes], &in[k * kGraphicBytes + j * kRowBytes], kRowBytes);
        }
      }
      context.step();
      // A true from place means the sink wants no more rows.
      if (context.sink.place(band.data(), band.size())) return ReadResult::complete();
      if (got < in.size()) {
        // A short last band is placed first, then judged: 1144 bytes are two whole graphics and
        // complete, while 1200 bytes cut one short.
        return got % kGraphicBytes == 0 ? ReadResult::complete()
                                        : ReadResult::ended_early("the last graphic is cut short");
      }
    }
  }
};

class NewsMasterReader final : public Reader {
 public:
  static constexpr std::uint32_t kLineBytes = 80;

  ReadResult check_header(std::span<const std::uint8_t>, ReadContext&, HeaderInfo& info) override {
    info.size = {kLineBytes, kLineBytes * 8, kLibraryLines};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    InputStream in(context.source);
    StreamOut out(context.sink);
    std::uint8_t line[kLineBytes];
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    ReadResult result = ReadResult::complete();
    while (!out.done()) {
      std::uint8_t header[4];
      std::size_t got = in.read(header, sizeof header);
      if (got < sizeof header) {
        if (got > 0) result = ReadResult::ended_early("a graphic header is cut short");
        break;
      }
      // Width byte 255 rounds up to 32 bytes, well inside the 80-byte line.
      const unsigned rows = header[1];
      const std::size_t row_bytes = (std::size_t{header[2]} + 7) / 8;  // at most 32
      bool cut = false;
      for (unsigned r = 0; r < rows && !out.done(); ++r) {
        // Clearing the line first keeps the part right of the graphic, and any bytes a short read
        // missed, at zero.
        std::memset(line, 0, sizeof line);
        std::size_t row_got = in.read(line, row_bytes);
        if (row_got == 0) {
          cut = true;
          break;
        }
        out.write(line, sizeof line);  // a row cut short keeps what came
        if (row_got < row_bytes) {
          cut = true;
          break;
        }
      }
      if (cut) {
        result = ReadResult::ended_early("a graphic is cut short");
        break;
      }
      // Reaching the end of the data here ends the library with a complete result.
      if (in.get() < 0) break;  // the separator; none after the last graphic
      steps.reached(in.position());
    }
    // Hands over rows still held in the batch before the result is returned.
    out.flush();
    return result;
  }
};

}  // namespace

std::unique_ptr<Reader> make_printshop_reader() { return std::make_unique<PrintShopReader>(); }
std::unique_ptr<Reader> make_newsmaster_reader() { return std::make_unique<NewsMasterReader>(); }

}  // namespace veldra::formats
