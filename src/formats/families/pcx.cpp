#include "formats/families/pcx.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

int brightness(const Rgb& c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

class PcxReader final : public Reader {
 public:
  // Where the page a DCX table points at ends (the next page's offset), so
  // that an 8-bit page finds its palette; 0 for a PCX file, whose palette
  // ends the file.
  void set_page_end(std::uint64_t end) { m_page_end = end; }

  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context,
                          HeaderInfo& info) override {
    info.compression = "RLE";
    if (header.size() < kPcxHeaderLength || header[0] != 0x0A) return ReadResult::refused("not a PCX header");
    const bool as_drawn = context.settings.size == ReadSize::AsDrawn;
    const std::uint16_t xmin = le16(&header[4]), ymin = le16(&header[6]);
    const std::uint16_t xmax = le16(&header[8]), ymax = le16(&header[10]);
    const int planes = header[65];
    const std::uint32_t line_bytes = le16(&header[66]);
    m_layout = Layout::Stream;
    info.compression = "PCX run-length";
    // Pictures of 8 bits per pel (a palette of 256, or three planes of 8
    // for true colour) are read only as drawn: the page has no place for
    // them, so the program's leaves keep refusing them.
    if (header[3] == 8 && as_drawn) return check_deep(header, context, info);
    // Only pictures of one bit per pel in each plane are taken; 2, 4 and
    // 8 bits (and 3 planes of 8 for true colour) would be read as rows
    // several times too wide.
    if (header[3] != 1) return ReadResult::refused("not one bit per pel");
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
    if (side_by_side && as_drawn && xmax >= xmin) {
      // Each plane's row cut to the stated width (Xmax - Xmin + 1), the
      // planes side by side: the padding of the stored lines does not show.
      m_plane_pels = std::min<std::uint32_t>(xmax - xmin + 1u, line_bytes * 8);
      m_planes = planes;
      m_line_bytes = line_bytes;
      m_layout = Layout::PlanesSideBySide;
      const std::uint32_t row_pels = m_plane_pels * static_cast<std::uint32_t>(planes);
      info.size = {(row_pels + 7) / 8, row_pels, std::uint32_t{ymax} - ymin + 1};
    }
    m_size = info.size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    if (m_layout != Layout::Stream) return decode_rows(context);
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
  enum class Layout {
    Stream,            // the decoded bytes are the page lines
    PlanesSideBySide,  // each stored row's planes cut to the picture's width
    Deep,              // 8-bit values made planes of bits, bit k in line k
  };

  // A picture of 8 bits per pel: one plane of palette indexes (the 256
  // colours after a 12 byte at the end) or three planes of red, green and
  // blue. The rows become planes of bits, as many page lines per row as the
  // colour has bits (8 or 24, bit k in line k), for the caller to make one
  // bit of or to write in colour.
  ReadResult check_deep(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) {
    const std::uint16_t xmin = le16(&header[4]), ymin = le16(&header[6]);
    const std::uint16_t xmax = le16(&header[8]), ymax = le16(&header[10]);
    const int planes = header[65];
    const std::uint32_t line_bytes = le16(&header[66]);
    if (planes != 1 && planes != 3) return ReadResult::refused("8 bits per pel in " + std::to_string(planes) + " planes");
    if (ymax < ymin || xmax < xmin || line_bytes == 0) return ReadResult::refused("the picture has no size");
    m_plane_pels = std::min<std::uint32_t>(xmax - xmin + 1u, line_bytes);
    m_planes = planes;
    m_line_bytes = line_bytes;
    m_layout = Layout::Deep;
    m_bits = planes == 1 ? 8 : 24;
    if (planes == 1) {
      // Grey levels when the palette is missing.
      info.colours.resize(256);
      for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        info.colours[static_cast<std::size_t>(i)] = {v, v, v};
      }
      const std::uint64_t back = context.source.position();
      const std::uint64_t end = m_page_end ? m_page_end : context.source.size().value_or(0);
      std::array<std::uint8_t, 769> table{};
      if (end >= back + table.size() && context.source.seek(end - table.size()) &&
          context.source.read_exact(table.data(), table.size()) && table[0] == 12) {
        for (std::size_t i = 0; i < 256; ++i) info.colours[i] = {table[1 + 3 * i], table[2 + 3 * i], table[3 + 3 * i]};
      }
      if (!context.source.seek(back)) return ReadResult::refused("the palette cannot be read");
    }
    info.bits_per_pel = m_bits;
    info.size = {(m_plane_pels + 7) / 8, m_plane_pels, (std::uint32_t{ymax} - ymin + 1) * static_cast<std::uint32_t>(m_bits)};
    m_size = info.size;
    return ReadResult::complete();
  }

  // The run-length stream cut into stored rows (runs still cross rows),
  // each row made into its page lines.
  ReadResult decode_rows(ReadContext& context) {
    InputStream in(context.source);
    const std::size_t stored = std::size_t{m_line_bytes} * static_cast<std::size_t>(m_planes);
    std::vector<std::uint8_t> row(stored);
    const std::size_t lines = m_layout == Layout::Deep ? static_cast<std::size_t>(m_bits) : 1;
    std::vector<std::uint8_t> out(std::size_t{m_size.width_bytes} * lines);
    std::size_t at = 0;
    std::uint64_t used = 0;
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    auto take = [&](std::uint8_t v, std::size_t n) {
      for (; n > 0; --n) {
        row[at++] = v;
        if (at < stored) continue;
        at = 0;
        make_lines(row, out);
        if (context.sink.place(out.data(), out.size())) return false;
      }
      return true;
    };
    while (!context.sink.done()) {
      const int b = in.get();
      if (b < 0) break;
      bool more = true;
      if ((b & 0xC0) == 0xC0) {
        const int value = in.get();
        if (value < 0) break;
        more = take(static_cast<std::uint8_t>(value), static_cast<std::size_t>(b & 0x3F));
        used += 2;
      } else {
        more = take(static_cast<std::uint8_t>(b), 1);
        ++used;
      }
      steps.reached(used);
      if (!more) break;
    }
    return body_result(context.sink, m_size, "the rows end early");
  }

  void make_lines(const std::vector<std::uint8_t>& row, std::vector<std::uint8_t>& out) const {
    std::fill(out.begin(), out.end(), 0);
    const std::uint32_t wb = m_size.width_bytes;
    if (m_layout == Layout::PlanesSideBySide) {
      std::uint32_t to = 0;
      for (int p = 0; p < m_planes; ++p) {
        const std::uint8_t* plane = &row[std::size_t{m_line_bytes} * static_cast<std::size_t>(p)];
        for (std::uint32_t x = 0; x < m_plane_pels; ++x, ++to)
          if ((plane[x >> 3] >> (7 - (x & 7))) & 1) out[to >> 3] |= static_cast<std::uint8_t>(0x80 >> (to & 7));
      }
      return;
    }
    for (int p = 0; p < m_planes; ++p) {
      const std::uint8_t* values = &row[std::size_t{m_line_bytes} * static_cast<std::size_t>(p)];
      for (std::uint32_t x = 0; x < m_plane_pels; ++x) {
        const std::uint8_t v = values[x];
        const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x & 7));
        for (int k = 0; k < 8; ++k)
          if ((v >> k) & 1) out[std::size_t{wb} * static_cast<std::size_t>(8 * p + k) + (x >> 3)] |= bit;
      }
    }
  }

  PictureSize m_size;
  bool m_invert = false;
  Layout m_layout = Layout::Stream;
  int m_planes = 1;
  int m_bits = 1;
  std::uint32_t m_line_bytes = 0;
  std::uint32_t m_plane_pels = 0;
  std::uint64_t m_page_end = 0;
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
std::unique_ptr<Reader> make_pcx_page_reader(std::uint64_t page_end) {
  auto reader = std::make_unique<PcxReader>();
  reader->set_page_end(page_end);
  return reader;
}
std::unique_ptr<Writer> make_pcx_writer() { return std::make_unique<PcxWriter>(); }

bool pcx_deep_colour(const HeaderInfo& info) {
  return (info.bits_per_pel == 8 && info.colours.size() == 256) || info.bits_per_pel == 24;
}

std::vector<std::uint8_t> pcx_deep_rgb(const Bitmap& bitmap, const HeaderInfo& info, std::uint32_t& width,
                                       std::uint32_t& height) {
  const auto bits = static_cast<std::uint32_t>(std::max(1, info.bits_per_pel));
  width = bitmap.width_pels ? bitmap.width_pels : bitmap.width_bytes * 8;
  height = bitmap.height / bits;
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t value = 0;
      for (std::uint32_t k = 0; k < bits; ++k)
        if (bitmap.pel(x, y * bits + k)) value |= 1u << k;
      std::uint8_t* out = &rgb[(std::size_t{y} * width + x) * 3];
      if (bits == 24) {
        out[0] = static_cast<std::uint8_t>(value);
        out[1] = static_cast<std::uint8_t>(value >> 8);
        out[2] = static_cast<std::uint8_t>(value >> 16);
      } else {
        const Rgb c = value < info.colours.size() ? info.colours[value] : Rgb{};
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
      }
    }
  }
  return rgb;
}

Certainty sniff_pcx(std::span<const std::uint8_t> h) {
  return h.size() >= 3 && h[0] == 0x0A && h[1] <= 5 && h[2] == 0x01 ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
