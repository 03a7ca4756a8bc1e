/*
 * Reads uncompressed or ByteRun1-packed ILBM pictures from an IFF FORM. check_header checks the
 * tags and the bitmap header, then walks the chunks up to BODY, taking the colour map on the way.
 * It sets the page layout from the PLANES setting. decode_body reads each row's plane rows in
 * stored order, mask plane included. It places them side by side in one page line, or as one page
 * line each.
 */
#include "formats/families/iff.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/frame/progress_steps.h"

namespace veldra::formats {

namespace {

constexpr std::size_t kPaletteEntries = 16;  // the screen's palette registers
constexpr std::size_t kMaxColours = 256;
constexpr int kMaxPlanes = 8;

bool tag(const std::uint8_t* p, const char* name) { return std::memcmp(p, name, 4) == 0; }

// A weighted sum of the channels, used only to tell which of colours 0 and 1 is the brighter.
int brightness(const Rgb& c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

class IffReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context, HeaderInfo& info) override {
    // Only the low word of the BMHD length is checked against 0x0014, the 20 bytes at offsets 20
    // to 39; the next chunk header sits at offset 40.
    if (header.size() < kIffHeaderLength || !tag(&header[0], "FORM") || !tag(&header[8], "ILBM") ||
        !tag(&header[12], "BMHD") || be16(&header[18]) != 0x0014)
      return ReadResult::refused("not an IFF interleaved bitmap");
    const std::uint32_t width = be16(&header[20]);
    const std::uint32_t rows = be16(&header[22]);
    m_planes = header[28];
    // Only masking 1 stores an extra mask plane per row; other values add none.
    m_mask = header[29] == 1;
    m_packed = header[30] == 1;
    if (header[30] > 1) return ReadResult::refused("a compression other than ByteRun1");
    if (m_planes < 1 || m_planes > kMaxPlanes) return ReadResult::refused("not 1 to 8 bit planes");
    if (width == 0 || rows == 0) return ReadResult::refused("the picture has no size");
    // Example: 100 pels give 14 stored bytes per plane row but 13 bytes on the page.
    m_plane_row = (width + 15) / 16 * 2;  // each plane's row is padded to an even length
    m_picture_row = (width + 7) / 8;

    // The chunks after BMHD: the colour map is taken, BODY ends the header,
    // anything else (CAMG, DPI, CRNG, ...) is passed over.
    std::vector<Rgb> colours;
    std::uint8_t chunk[8];
    std::memcpy(chunk, &header[40], 8);
    for (;;) {
      const std::uint32_t length = be32(&chunk[4]);
      // A chunk of odd length carries one pad byte, so a length of 5 takes 6 bytes.
      const std::uint64_t padded = std::uint64_t{length} + (length & 1);
      if (tag(chunk, "BODY")) break;
      if (tag(chunk, "CMAP")) {
        // The rest of a longer map, a partial entry and the pad are skipped below.
        const std::size_t entries = std::min<std::size_t>(length / 3, kMaxColours);
        std::vector<std::uint8_t> map(entries * 3);
        if (!context.source.read_exact(map.data(), map.size())) return ReadResult::refused("the colour map is cut short");
        for (std::size_t i = 0; i < entries; ++i) colours.push_back({map[3 * i], map[3 * i + 1], map[3 * i + 2]});
        if (!context.source.skip(padded - map.size())) return ReadResult::refused("the colour map is cut short");
      } else if (!context.source.skip(padded)) {
        return ReadResult::refused("a chunk is cut short before the BODY");
      }
      // Each chunk header is read after the previous chunk; BODY breaks out of the loop with the
      // stream at its first data byte.
      if (!context.source.read_exact(chunk, 8)) return ReadResult::refused("no BODY chunk");
    }

    // One plane with colour 0 the brighter: the bits are inverted, so that
    // the page shows the picture as its writer meant it.
    m_invert = m_planes == 1 && colours.size() >= 2 && brightness(colours[0]) > brightness(colours[1]);
    // The swap keeps the palette in step with the inverted bits.
    if (m_invert) std::swap(colours[0], colours[1]);
    for (std::size_t i = 0; i < std::min(colours.size(), kPaletteEntries); ++i)
      info.ega_palette.push_back(ega_palette_value(colours[i]));
    if (m_planes > 1) info.colours = colours;

    if (context.settings.planes <= 1) {
      // The planes of a row side by side in one page line.
      m_lines_per_row = 1;
      info.size = {m_picture_row * m_planes, m_planes == 1 ? width : 0, rows};
    } else {
      m_lines_per_row = m_planes;
      info.planes = m_planes;
      info.bits_per_pel = m_planes;
      info.size = {m_picture_row, width, rows * m_planes};
    }
    m_size = info.size;
    m_rows = rows;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    InputStream in(context.source);
    std::vector<std::uint8_t> plane(m_plane_row);
    std::vector<std::uint8_t> line(m_size.width_bytes);
    const std::uint8_t flip = m_invert ? 0xFF : 0x00;
    // The mask plane, when present, follows the colour planes of each row and is read only to keep
    // the stream in place.
    const int stored_planes = m_planes + (m_mask ? 1 : 0);
    ProgressSteps steps(context.progress, ProgressSteps::kInputBytes);
    for (std::uint32_t row = 0; row < m_rows; ++row) {
      for (int p = 0; p < stored_planes; ++p) {
        if (!read_plane_row(in, plane)) return body_result(context.sink, m_size, "the BODY ends early");
        if (p >= m_planes) continue;  // the mask plane
        // Side by side, plane p starts at p * m_picture_row; as separate lines, each plane reuses
        // the start of line.
        std::uint8_t* target = m_lines_per_row == 1 ? &line[static_cast<std::size_t>(p) * m_picture_row] : line.data();
        for (std::uint32_t i = 0; i < m_picture_row; ++i) target[i] = static_cast<std::uint8_t>(plane[i] ^ flip);
        // A true return from place ends decoding as complete, before the rest of the BODY is read.
        if (m_lines_per_row > 1 && context.sink.place(line.data(), line.size())) return ReadResult::complete();
      }
      if (m_lines_per_row == 1 && context.sink.place(line.data(), line.size())) return ReadResult::complete();
      steps.reached(in.position());
    }
    return body_result(context.sink, m_size, "the BODY ends early");
  }

 private:
  // One plane's row, stored or packed; a run that reaches past the row is
  // cut at its end.
  bool read_plane_row(InputStream& in, std::vector<std::uint8_t>& out) const {
    if (!m_packed) return in.read(out.data(), out.size()) == out.size();
    std::size_t at = 0;
    while (at < out.size()) {
      const int b = in.get();
      if (b < 0) return false;
      // In ByteRun1, 0 to 127 copy n + 1 bytes, -1 to -127 repeat the next byte 1 - n times, and
      // -128 does nothing. For example, FD repeats one byte four times.
      const int n = static_cast<std::int8_t>(b);
      if (n >= 0) {
        const std::size_t count = static_cast<std::size_t>(n) + 1;
        const std::size_t room = std::min(count, out.size() - at);
        if (in.read(&out[at], room) != room) return false;
        // Literal bytes past the row are skipped so the next row starts at the right byte.
        if (count > room && !in.skip(count - room)) return false;
        at += room;
      } else if (n != -128) {
        const int value = in.get();
        if (value < 0) return false;
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(1 - n), out.size() - at);
        std::memset(&out[at], value, count);
        at += count;
      }
    }
    return true;
  }

  int m_planes = 0;
  bool m_mask = false;
  bool m_packed = false;
  bool m_invert = false;
  std::uint32_t m_plane_row = 0;
  std::uint32_t m_picture_row = 0;
  std::uint32_t m_rows = 0;
  std::uint32_t m_lines_per_row = 1;
  PictureSize m_size;
};

}  // namespace

std::unique_ptr<Reader> make_iff_reader() { return std::make_unique<IffReader>(); }

Certainty sniff_iff(std::span<const std::uint8_t> h) {
  const bool picture = begins_with(h, "FORM") && h.size() >= 12 &&
                       (begins_with(h.subspan(8), "ILBM") || begins_with(h.subspan(8), "PBM "));
  return picture ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
