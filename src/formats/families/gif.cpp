/*
 * Reads the first image of a GIF file into bit-plane page lines. check_header walks the screen
 * descriptor, colour tables, extensions and image descriptor. It keeps its InputStream for
 * decode_body and reports b page lines per picture row. decode_body feeds SubBlockInput, which
 * joins the data sub-blocks into one stream, to the LZW decoder. It splits each whole row of
 * indexes with split_planes and places the planes in stored order or, when interlaced, at the rows
 * interlaced_row gives.
 */
#include "formats/families/gif.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "formats/codecs/lzw.h"

namespace veldra::formats {

namespace {

constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::size_t kMaxPaletteEntries = 16;

// The image data as one byte stream: each sub-block is a count byte and
// that many bytes; a count of 0 ends the data.
class SubBlockInput final : public LzwInput {
 public:
  SubBlockInput(InputStream& in, ReadContext& context) : m_in(in), m_context(context) {}

  // m_left is carried across calls, so a sub-block may span several fills. A zero or missing count
  // byte, or a short read, ends the stream for good.
  std::size_t fill(std::uint8_t* out, std::size_t max) override {
    std::size_t done = 0;
    while (done < max && !m_ended) {
      if (m_left == 0) {
        int count = m_in.get();
        if (count <= 0) {
          m_ended = true;
          break;
        }
        m_left = static_cast<std::size_t>(count);
      }
      std::size_t want = std::min(m_left, max - done);
      std::size_t got = m_in.read(out + done, want);
      done += got;
      m_left -= got;
      if (got < want) m_ended = true;
    }
    if (done) m_context.step();
    return done;
  }

 private:
  InputStream& m_in;
  ReadContext& m_context;
  std::size_t m_left = 0;
  bool m_ended = false;
};

// Splits a row of colour indexes into b bit planes of width_bytes each,
// pel 0 in the most significant bit. Eight pels at a time: bit k of each of
// the eight index bytes is gathered into one byte by a multiply.
void split_planes(const std::uint8_t* indexes, std::uint32_t pels, int planes, std::uint32_t width_bytes,
                  std::uint8_t* out) {
  constexpr std::uint64_t kLowBits = 0x0101010101010101ull;
  constexpr std::uint64_t kGather = 0x8040201008040201ull;
  // Example: index bytes 1,0,0,0,0,0,0,1 give plane 0 the byte 0x81 and every other plane 0. (v >>
  // k) & kLowBits leaves bit k of index j at bit 8j, and the multiply moves it to bit 7 - j of the
  // top byte.
  auto put = [&](std::uint64_t v, std::uint32_t x) {
    for (int k = 0; k < planes; ++k) {
      out[std::size_t(k) * width_bytes + x] = static_cast<std::uint8_t>((((v >> k) & kLowBits) * kGather) >> 56);
    }
  };
  const std::uint32_t whole = pels / 8;
  for (std::uint32_t x = 0; x < whole; ++x) put(core::load_le64(indexes + std::size_t{x} * 8), x);
  if (std::uint32_t rest = pels % 8) {
    // The zero padding makes pels past the width come out as 0 in each plane's last byte.
    std::uint8_t tail[8] = {};
    std::memcpy(tail, indexes + std::size_t{whole} * 8, rest);
    put(core::load_le64(tail), whole);
  }
}

// The display row of the i-th stored row of an interlaced image: every
// eighth row from 0, every eighth from 4, every fourth from 2, every second
// from 1.
std::uint32_t interlaced_row(std::uint32_t i, std::uint32_t height) {
  static constexpr std::uint32_t kStart[4] = {0, 4, 2, 1};
  static constexpr std::uint32_t kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    // This is the number of rows in the pass, rounded up. For height 10 the passes hold 2, 1, 2
    // and 5 rows, so stored row 3 falls in the third pass at display row 2.
    std::uint32_t rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
    if (i < rows) return kStart[pass] + i * kStep[pass];
    i -= rows;
  }
  return height;  // past the picture
}

class GifReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext& context,
                          HeaderInfo& info) override {
    if (header.size() < kGifHeaderLength || std::memcmp(header.data(), "GIF", 3) != 0)
      return ReadResult::refused("not a GIF file");
    m_source = &context.source;
    // The stream is kept so that decode_body can go on from the byte after the LZW code size.
    m_in.emplace(context.source);
    InputStream& in = *m_in;

    const std::uint8_t screen_flags = header[10];
    // bits comes from the screen flags even when no global table follows; a local table sets it
    // again.
    int bits = (screen_flags & 7) + 1;
    std::vector<Rgb> colours;
    if (screen_flags & 0x80) {
      if (!read_colour_table(in, bits, colours)) return ReadResult::refused("the file ends in the colour table");
    }

    // Extension blocks (comments, graphic controls, application data, plain
    // text) before the image are passed over.
    for (;;) {
      int block = in.get();
      if (block == kImageSeparator) break;
      if (block == kExtensionIntroducer) {
        // The label byte is read and dropped, then the sub-blocks are skipped up to their zero
        // count.
        if (in.get() < 0 || !skip_sub_blocks(in)) return ReadResult::refused("the file ends in an extension block");
        continue;
      }
      if (block == kTrailer) return ReadResult::refused("the file holds no image");
      if (block < 0) return ReadResult::refused("the file ends before the image");
      return ReadResult::refused("no image descriptor");
    }

    std::array<std::uint8_t, 9> descriptor{};
    if (in.read(descriptor.data(), descriptor.size()) != descriptor.size())
      return ReadResult::refused("the image descriptor is short");
    m_width = le16(&descriptor[4]);
    m_height = le16(&descriptor[6]);
    const std::uint8_t image_flags = descriptor[8];
    m_interlaced = (image_flags & 0x40) != 0;
    // A local colour table is the image's own: it replaces the global one.
    if (image_flags & 0x80) {
      bits = (image_flags & 7) + 1;
      if (!read_colour_table(in, bits, colours)) return ReadResult::refused("the file ends in the colour table");
    }

    int code_size = in.get();
    if (code_size < 0) return ReadResult::refused("the file ends before the image data");
    if (code_size < 1 || code_size > 8) return ReadResult::refused("an LZW code size the reader does not take");
    m_code_size = code_size;
    m_bits = bits;

    m_size.width_pels = m_width;
    m_size.width_bytes = (m_width + 7) / 8;
    // Each picture row becomes bits page lines: 100 rows of a 16-colour image 100 pels wide make
    // 400 lines of 13 bytes.
    m_size.height = m_height * static_cast<std::uint32_t>(bits);
    info.size = m_size;
    info.bits_per_pel = bits;
    // The planes are reported only when the image has more than one bit and the PLANES setting
    // asks for more than one.
    if (bits > 1 && context.settings.planes > 1) info.planes = context.settings.planes;
    info.ega_palette.clear();
    const std::size_t palette_entries = std::min<std::size_t>(colours.size(), kMaxPaletteEntries);
    for (std::size_t i = 0; i < palette_entries; ++i) info.ega_palette.push_back(ega_palette_value(colours[i]));
    info.colours = std::move(colours);
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    if (m_width == 0 || m_height == 0) return ReadResult::complete();
    // A new or different source means the stream made in check_header cannot be reused.
    if (!m_in || m_source != &context.source) {
      // Not the source the header came from: start at its position.
      m_source = &context.source;
      m_in.emplace(context.source);
    }
    SubBlockInput input(*m_in, context);
    LzwDecoder decoder(m_code_size, std::max<std::size_t>(m_width, 32768));
    const std::uint32_t width_bytes = m_size.width_bytes;
    // Holds one row's planes, each width_bytes long, one after another, the layout place receives.
    std::vector<std::uint8_t> row(std::size_t{width_bytes} * static_cast<std::size_t>(m_bits));
    LineSink& sink = context.sink;

    std::uint32_t rows = 0;
    LzwDecoder::Status status = LzwDecoder::Status::Ready;
    while (rows < m_height) {
      status = decoder.run(input);
      // Whole rows only; a partly decoded last row is not placed.
      while (rows < m_height && decoder.available() >= m_width) {
        split_planes(decoder.data(), m_width, m_bits, width_bytes, row.data());
        decoder.consume(m_width);
        if (m_interlaced) {
          // This is the page line of plane 0 for the display row; plane k goes k lines below it.
          std::uint32_t line = interlaced_row(rows, m_height) * static_cast<std::uint32_t>(m_bits);
          for (int k = 0; k < m_bits; ++k)
            sink.place_line(line + static_cast<std::uint32_t>(k), row.data() + std::size_t(k) * width_bytes);
        } else {
          sink.place(row.data(), row.size());
        }
        ++rows;
      }
      // Any status other than Ready stops decoding; the rows placed so far stay.
      if (status != LzwDecoder::Status::Ready) break;
    }
    // Pels past the picture's last row are dropped.
    if (rows == m_height) return ReadResult::complete();
    if (status == LzwDecoder::Status::BadCode) return ReadResult::ended_early("a code beyond the table");
    return ReadResult::ended_early("the image data ends early");
  }

 private:
  // Reads 2^bits entries of three bytes each, red, green and blue, so bits 1 to 8 give 2 to 256
  // colours; a short table fails.
  static bool read_colour_table(InputStream& in, int bits, std::vector<Rgb>& colours) {
    const std::size_t entries = std::size_t{1} << bits;
    std::vector<std::uint8_t> bytes(entries * 3);
    if (in.read(bytes.data(), bytes.size()) != bytes.size()) return false;
    colours.resize(entries);
    for (std::size_t i = 0; i < entries; ++i) colours[i] = Rgb{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    return true;
  }

  // Skips sub-blocks up to and including the zero count, and returns false when the file ends
  // first.
  static bool skip_sub_blocks(InputStream& in) {
    for (;;) {
      int count = in.get();
      if (count < 0) return false;
      if (count == 0) return true;
      if (!in.skip(static_cast<std::uint64_t>(count))) return false;
    }
  }

  ByteSource* m_source = nullptr;
  std::optional<InputStream> m_in;
  PictureSize m_size;
  std::uint32_t m_width = 0;
  std::uint32_t m_height = 0;
  int m_bits = 1;
  int m_code_size = 2;
  bool m_interlaced = false;
};

}  // namespace

std::unique_ptr<Reader> make_gif_reader() { return std::make_unique<GifReader>(); }

Certainty sniff_gif(std::span<const std::uint8_t> h) {
  return begins_with(h, "GIF8") ? Certainty::Sure : Certainty::None;
}

}  // namespace veldra::formats
