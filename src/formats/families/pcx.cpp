#include "formats/families/pcx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

int brightness(const Rgb& c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

class PcxReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context,
                          HeaderInfo& info) override {
    if (header.size() < kPcxHeaderLength || header[0] != 0x0A) return ReadResult::refused("not a PCX header");
    // Only pictures of one bit per pel in each plane are taken; 2, 4 and
    // 8 bits (and 3 planes of 8 for true colour) would be read as rows
    // several times too wide.
    if (header[3] != 1) return ReadResult::refused("not one bit per pel");
    const std::uint16_t xmin = le16(&header[4]), ymin = le16(&header[6]);
    const std::uint16_t xmax = le16(&header[8]), ymax = le16(&header[10]);
    const int planes = header[65];
    const std::uint32_t line_bytes = le16(&header[66]);
    if (ymax < ymin || line_bytes == 0) return ReadResult::refused("the picture has no size");

    std::array<Rgb, 16> palette;
    for (int i = 0; i < 16; ++i) palette[i] = {header[16 + 3 * i], header[17 + 3 * i], header[18 + 3 * i]};
    // A one-plane picture whose entry 0 is the brighter one (white, black)
    // has its bits inverted, so that it shows as its writer meant it; black,
    // white or a palette of zeros keeps the bits as they are.
    m_invert = planes <= 1 && brightness(palette[0]) > brightness(palette[1]);
    if (m_invert) std::swap(palette[0], palette[1]);

    std::uint32_t width = line_bytes;
    std::uint32_t lines_per_row = 1;
    bool side_by_side = false;
    if (planes == 0) {
      width = line_bytes;
    } else if (context.settings.planes <= 1) {
      width = line_bytes * static_cast<std::uint32_t>(planes);
      side_by_side = planes > 1;
    } else {
      lines_per_row = static_cast<std::uint32_t>(planes);
      info.planes = planes;
      info.bits_per_pel = planes;
      for (const Rgb& c : palette) info.ega_palette.push_back(ega_palette_value(c));
    }
    if (planes > 1) info.colours.assign(palette.begin(), palette.end());

    std::uint32_t pels = 0;
    if (!side_by_side && xmax >= xmin) pels = std::min<std::uint32_t>(xmax - xmin + 1u, line_bytes * 8);
    info.size = {width, pels, (std::uint32_t{ymax} - ymin + 1) * lines_per_row};
    m_size = info.size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    // One continuous run-length stream: runs that overshoot a row go on in
    // the next, and the sink stops taking bytes at the end of the picture.
    InputStream in(context.source);
    StreamOut out(context.sink);
    const std::uint8_t flip = m_invert ? 0xFF : 0x00;
    std::uint64_t used = 0;
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    while (!out.done()) {
      int b = in.get();
      if (b < 0) break;
      if ((b & 0xC0) == 0xC0) {
        int value = in.get();
        if (value < 0) break;
        out.fill(static_cast<std::uint8_t>(value ^ flip), static_cast<std::size_t>(b & 0x3F));
        used += 2;
      } else {
        out.put(static_cast<std::uint8_t>(b ^ flip));
        ++used;
      }
      steps.reached(used);
    }
    out.flush();
    return body_result(context.sink, m_size, "the rows end early");
  }

 private:
  PictureSize m_size;
  bool m_invert = false;
};

class PcxWriter final : public Writer {
 public:
  WriteResult write_header(ByteSink& out, const PictureSize& size, const WriteContext&) override {
    const std::uint32_t pels = size.pels();
    if (pels == 0 || size.height == 0) return WriteResult::cannot_write();
    if (pels > 65536 || size.height > 65536) return WriteResult::too_large();
    m_size = size;
    // Lines of an even number of bytes, as the format asks.
    m_line_bytes = ((pels + 7) / 8 + 1) & ~1u;
    if (m_line_bytes > 0xFFFF) return WriteResult::too_large();
    std::array<std::uint8_t, kPcxHeaderLength> h{};
    h[0] = 0x0A;
    h[1] = 5;
    h[2] = 1;
    h[3] = 1;
    put_le16(&h[8], static_cast<std::uint16_t>(pels - 1));
    put_le16(&h[10], static_cast<std::uint16_t>(size.height - 1));
    put_le16(&h[12], 300);
    put_le16(&h[14], 300);
    h[19] = h[20] = h[21] = 0xFF;  // entry 0 black, entry 1 white
    h[65] = 1;
    put_le16(&h[66], static_cast<std::uint16_t>(m_line_bytes));
    h[68] = 1;
    return WriteResult::wrote(out.write(h.data(), h.size()));
  }

  WriteResult write_body(ByteSink& out, RowSource& rows, const WriteContext& context) override {
    const std::uint32_t pels = m_size.pels();
    std::vector<std::uint8_t> row(std::max(m_size.width_bytes, m_line_bytes), 0);
    std::vector<std::uint8_t> packed;
    packed.reserve(2 * m_line_bytes);
    ProgressSteps line_steps(context.progress, ProgressSteps::kLines);
    for (std::uint32_t y = 0; y < m_size.height; ++y) {
      std::fill(row.begin(), row.end(), 0);
      if (!rows.next_row(row.data())) std::fill(row.begin(), row.end(), 0);
      for (std::uint32_t x = pels; x < m_line_bytes * 8; ++x) row[x >> 3] &= static_cast<std::uint8_t>(~(0x80 >> (x & 7)));
      packed.clear();
      for (std::uint32_t i = 0; i < m_line_bytes;) {
        std::uint8_t v = row[i];
        std::uint32_t run = 1;
        while (i + run < m_line_bytes && run < 63 && row[i + run] == v) ++run;
        if (run > 1 || (v & 0xC0) == 0xC0) packed.push_back(static_cast<std::uint8_t>(0xC0 | run));
        packed.push_back(v);
        i += run;
      }
      if (!out.write(packed.data(), packed.size())) return WriteResult::output_failed();
      line_steps.reached(y + 1);
    }
    return WriteResult::written();
  }

 private:
  PictureSize m_size;
  std::uint32_t m_line_bytes = 0;
};

}  // namespace

std::unique_ptr<Reader> make_pcx_reader() { return std::make_unique<PcxReader>(); }
std::unique_ptr<Writer> make_pcx_writer() { return std::make_unique<PcxWriter>(); }

Certainty sniff_pcx(std::span<const std::uint8_t> h) {
  return h.size() >= 3 && h[0] == 0x0A && h[1] <= 5 && h[2] == 0x01 ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
