/*
 * Reads NewsMaster graphics libraries into one fixed-size picture of 80-byte lines, whose height
 * is the PrintShop library constant; the file's first bytes are not checked.
 */
#include "formats/families/newsmaster.h"

#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

class NewsMasterReader final : public Reader {
 public:
  static constexpr std::uint32_t kLineBytes = 80;

  ReadResult check_header(std::span<const std::uint8_t>, ReadContext&, HeaderInfo& info) override {
    info.size = {kLineBytes, kLineBytes * 8, kClipArtLibraryLines};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    InputStream in(context.source);
    StreamOut out(context.sink);
    std::uint8_t line[kLineBytes];
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    ReadResult result = ReadResult::complete();
    // Each pass takes one graphic: its header, its rows, then the separator; the loop stops once
    // the sink is full.
    while (!out.done()) {
      std::uint8_t header[4];
      std::size_t got = in.read(header, sizeof header);
      if (got < sizeof header) {
        // No bytes at all means the last graphic ended cleanly; one to three bytes make a
        // truncated header.
        if (got > 0) result = ReadResult::ended_early("a graphic header is cut short");
        break;
      }
      const unsigned rows = header[1];
      const std::size_t row_bytes = (std::size_t{header[2]} + 7) / 8;  // at most 32
      bool cut = false;
      for (unsigned r = 0; r < rows && !out.done(); ++r) {
        std::memset(line, 0, sizeof line);
        // Only row_bytes go into the zeroed line, so a width of 20 pels reads 3 bytes and leaves
        // the other 77 zero.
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
      if (in.get() < 0) break;  // the separator; none after the last graphic
      steps.reached(in.position());
    }
    out.flush();
    return result;
  }
};

}  // namespace

std::unique_ptr<Reader> make_newsmaster_reader() { return std::make_unique<NewsMasterReader>(); }

}  // namespace veldra::formats
