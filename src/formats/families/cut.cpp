/*
 * Decodes CUT pictures row by row into one bit a pel. Each row's length word bounds its packets;
 * literal packets set a bit for each nonzero byte and run packets set a span through set_pels.
 * Each finished row goes to the sink before progress advances by the input bytes used.
 */
#include "formats/families/cut.h"

#include <algorithm>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

// Sets pels x to x + count - 1 of a row, clipped to `width` pels.
void set_pels(std::vector<std::uint8_t>& row, std::uint32_t width, std::uint32_t x, std::uint32_t count) {
  // Example: x 5, count 20 in a 100-pel row sets pels 5 to 7 bit by bit, bytes 1 and 2 whole (pels
  // 8 to 23), then pel 24.
  std::uint32_t end = std::min(width, x + count);
  for (; x < end && (x & 7); ++x) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
  if (x + 8 <= end) {
    std::fill(row.begin() + x / 8, row.begin() + end / 8, std::uint8_t{0xFF});
    x = end & ~7u;
  }
  for (; x < end; ++x) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
}

class CutReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext&, HeaderInfo& info) override {
    if (header.size() < kCutHeaderLength) return ReadResult::refused("the header is short");
    const std::uint32_t width = le16(&header[0]), height = le16(&header[2]);
    if (width == 0 || height == 0) return ReadResult::refused("the picture has no size");
    // Rows round up to whole bytes: width 13 gives 2.
    info.size = {(width + 7) / 8, width, height};
    m_size = info.size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    InputStream in(context.source);
    const std::uint32_t width = m_size.width_pels;
    std::vector<std::uint8_t> row(m_size.width_bytes);
    std::uint64_t used = 0;
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    for (std::uint32_t y = 0; y < m_size.height; ++y) {
      int lo = in.get(), hi = in.get();
      // A row whose length word is missing is not placed; the loop ends and body_result gives the
      // outcome.
      if (lo < 0 || hi < 0) break;
      std::uint32_t left = static_cast<std::uint32_t>(lo | (hi << 8));
      used += 2 + left;
      std::fill(row.begin(), row.end(), 0);
      std::uint32_t x = 0;
      bool ended = false;
      // Packets up to the row's last byte, which ends the row.
      while (left > 1) {
        int control = in.get();
        if (control < 0) {
          ended = true;
          break;
        }
        --left;
        if (control < 0x80) {
          // A literal's control byte is its count of pels; x still advances past the width, where
          // pels are dropped.
          for (int i = 0; i < control && left > 0; ++i, --left, ++x) {
            int pel = in.get();
            if (pel < 0) {
              ended = true;
              break;
            }
            if (pel && x < width) row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
          }
          if (ended) break;
        } else {
          int pel = in.get();
          if (pel < 0) {
            ended = true;
            break;
          }
          --left;
          std::uint32_t count = static_cast<std::uint32_t>(control - 0x80);
          if (pel && x < width) set_pels(row, width, x, count);
          x += count;
        }
      }
      if (!ended && left > 0 && !in.skip(left)) ended = true;
      // A row cut short by the end of the file still shows what it has.
      bool full = context.sink.place(row.data(), row.size());
      if (ended) return ReadResult::ended_early("the rows end early");
      if (full) break;
      steps.reached(used);
    }
    return body_result(context.sink, m_size, "the rows end early");
  }

 private:
  PictureSize m_size;
};

}  // namespace

std::unique_ptr<Reader> make_cut_reader() { return std::make_unique<CutReader>(); }

}  // namespace veldra::formats
