/*
 * Reads and writes BSAVE screen dumps by mapping each screen line to its place in display memory.
 * The reader fills a zeroed copy of memory from the source and, for banked layouts, gathers the
 * lines into order before one sink call. The writer scatters rows into a zeroed memory image and
 * writes it whole after a seven-byte header. The layout table, indexed by the variant number,
 * drives both sides and the guess of a layout from a header.
 */
#include "formats/families/bsave.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace veldra::formats {

namespace {

constexpr std::size_t kBankBytes = 8192;

constexpr ScreenLayout kLayouts[] = {
    {0xB800, 2, 80, 200},  // CGA
    {0xA000, 1, 80, 350},  // EGA
    {0xB800, 4, 80, 400},  // AT&T
    {0xB000, 4, 90, 348},  // Hercules
    {0xA000, 1, 80, 400},  // 640 x 400
    {0xA000, 1, 80, 480},  // 640 x 480
    {0xA000, 1, 90, 400},  // 720 wide
};

// Bytes of display memory the file holds for a layout: the lines one after
// another, or every bank in full.
std::size_t memory_bytes(const ScreenLayout& layout) {
  // CGA: two banks, 2 × 8192 = 16384 bytes; EGA: 80 × 350 = 28000.
  return layout.banks == 1 ? std::size_t{layout.bytes_per_line} * layout.lines : layout.banks * kBankBytes;
}

std::size_t line_offset(const ScreenLayout& layout, std::uint32_t line) {
  return kBankBytes * (line % layout.banks) + std::size_t{line / layout.banks} * layout.bytes_per_line;
}

// Where the last line of the layout ends in display memory.
std::size_t used_bytes(const ScreenLayout& layout) {
  std::size_t end = 0;
  for (std::uint32_t r = 0; r < layout.lines; ++r) end = std::max(end, line_offset(layout, r) + layout.bytes_per_line);
  return end;
}

class BsaveReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    m_layout = bsave_layout(context.settings.variant);
    if (!m_layout) return ReadResult::refused("no such screen layout");
    // Bytes 1 and 2 hold the segment; the FD byte is not checked here.
    if (header.size() < 7 || le16(&header[1]) != m_layout->segment) {
      return ReadResult::refused("the screen segment is not the layout's");
    }
    info.size = {m_layout->bytes_per_line, m_layout->bytes_per_line * 8, m_layout->lines};
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    const ScreenLayout& layout = *m_layout;
    // Display memory as far as the file holds it; what the file lacks (a
    // short file, missing banks) stays clear.
    std::vector<std::uint8_t> memory(memory_bytes(layout), 0);
    std::size_t got = 0;
    // The source may give fewer bytes than asked on each read; only a read of zero ends the loop.
    while (got < memory.size()) {
      std::size_t n = context.source.read(memory.data() + got, memory.size() - got);
      if (n == 0) break;
      got += n;
    }
    context.step();
    if (layout.banks == 1) {
      context.sink.place(memory.data(), memory.size());
    } else {
      std::vector<std::uint8_t> lines(std::size_t{layout.bytes_per_line} * layout.lines);
      for (std::uint32_t r = 0; r < layout.lines; ++r) {
        std::memcpy(&lines[std::size_t{r} * layout.bytes_per_line], &memory[line_offset(layout, r)],
                    layout.bytes_per_line);
      }
      context.sink.place(lines.data(), lines.size());
    }
    // Judged against where the last line ends, not the memory size, so a file lacking only the
    // unused tail of the banks counts as whole.
    if (got < used_bytes(layout)) return ReadResult::ended_early("the screen ends early; the rest is clear");
    return ReadResult::complete();
  }

 private:
  const ScreenLayout* m_layout = nullptr;
};

class BsaveWriter final : public Writer {
 public:
  WriteResult write_header(ByteSink& out, const PictureSize&, const WriteContext& context) override {
    const ScreenLayout* layout = bsave_layout(context.variant);
    if (!layout) return WriteResult::cannot_write();
    std::uint8_t header[7] = {0xFD, 0, 0, 0, 0, 0, 0};
    put_le16(&header[1], layout->segment);
    // The length is the line bytes, e.g. 80 × 200 = 16000 for CGA; the offset word stays zero.
    put_le16(&header[5], static_cast<std::uint16_t>(layout->bytes_per_line * layout->lines));
    return WriteResult::wrote(out.write(header, sizeof header));
  }

  // The screen is always whole: rows narrower than a screen line are filled
  // out with zeros, wider ones cut, missing lines zero; the unused tail of
  // each bank is zero.
  WriteResult write_body(ByteSink& out, RowSource& rows, const WriteContext& context) override {
    const ScreenLayout* layout = bsave_layout(context.variant);
    if (!layout) return WriteResult::cannot_write();
    std::vector<std::uint8_t> memory(memory_bytes(*layout), 0);
    std::vector<std::uint8_t> row(rows.size().width_bytes);
    const std::size_t copy = std::min<std::size_t>(row.size(), layout->bytes_per_line);
    // Stops at the layout's line count or when the source has no more rows, whichever comes first.
    for (std::uint32_t r = 0; r < layout->lines && rows.next_row(row.data()); ++r) {
      if (copy) std::memcpy(&memory[line_offset(*layout, r)], row.data(), copy);
    }
    if (context.progress) context.progress();
    return WriteResult::wrote(out.write(memory.data(), memory.size()));
  }
};

}  // namespace

const ScreenLayout* bsave_layout(int variant) {
  if (variant < 0 || variant >= static_cast<int>(std::size(kLayouts))) return nullptr;
  return &kLayouts[variant];
}

std::unique_ptr<Reader> make_bsave_reader() { return std::make_unique<BsaveReader>(); }
std::unique_ptr<Writer> make_bsave_writer() { return std::make_unique<BsaveWriter>(); }

Certainty sniff_bsave(std::span<const std::uint8_t> h) {
  // Byte 2 is the segment's high byte, so segments A000, B000 and B800 match.
  return h.size() >= 3 && h[0] == 0xFD && h[1] == 0x00 && (h[2] == 0xA0 || h[2] == 0xB0 || h[2] == 0xB8)
             ? Certainty::Sure
             : Certainty::None;
}

int bsave_layout_of_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 7) return 0;
  const std::uint16_t segment = le16(&bytes[1]);
  const std::uint16_t length = le16(&bytes[5]);
  std::optional<int> first;
  // The loop ends where bsave_layout returns nullptr, past the table's last entry.
  for (int v = 0; const ScreenLayout* layout = bsave_layout(v); ++v) {
    if (layout->segment != segment) continue;
    if (!first) first = v;
    const std::uint32_t fills =
        layout->banks == 1 ? layout->bytes_per_line * layout->lines : layout->banks * 8192u;
    // Example: segment B800 with length 32768 passes over CGA (16000 or 16384) and returns AT&T,
    // variant 2, whose four banks fill 32768.
    if (length == layout->bytes_per_line * layout->lines || length == fills) return v;
  }
  return first.value_or(0);
}

}  // namespace veldra::formats
