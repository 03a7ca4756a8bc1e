#include "formats/families/rasters.h"

namespace veldra::formats {

namespace {

using HeaderRule = ReadResult (*)(std::span<const std::uint8_t> header, PictureSize& size);

// Every format of this family: a header rule gives the size, the body is the
// rows as stored. A body shorter than the picture keeps what came.
class PlainRowsReader final : public Reader {
 public:
  PlainRowsReader(HeaderRule rule, std::size_t header_length) : m_rule(rule), m_header_length(header_length) {}

  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext&, HeaderInfo& info) override {
    if (header.size() < m_header_length) return ReadResult::refused("the header is short");
    ReadResult result = m_rule(header, info.size);
    m_size = info.size;
    return result;
  }
  ReadResult decode_body(ReadContext& context) override { return read_raw_body(context, m_size); }

 private:
  HeaderRule m_rule;
  std::size_t m_header_length;
  PictureSize m_size;
};

// A run of ASCII digits, each character counting for its low four bits.
std::uint32_t digits(const std::uint8_t* p, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value * 10 + (p[i] & 0x0F);
  return value;
}

ReadResult pig_header(std::span<const std::uint8_t> h, PictureSize& size) {
  size.width_bytes = digits(&h[6], 4);
  size.width_pels = size.width_bytes * 8;
  size.height = digits(&h[10], 5);
  return ReadResult::complete();
}

ReadResult efs_header(std::span<const std::uint8_t> h, PictureSize& size) {
  size.height = le16(&h[30]);
  size.width_bytes = le16(&h[34]);
  size.width_pels = size.width_bytes * 8;
  return ReadResult::complete();
}

ReadResult ras_header(std::span<const std::uint8_t>, PictureSize& size) {
  size = {80, 640, 184};
  return ReadResult::complete();
}

ReadResult fontasy_header(std::span<const std::uint8_t> h, PictureSize& size) {
  size.width_pels = le16(&h[0]);
  size.width_bytes = (size.width_pels + 7) / 8;
  size.height = le16(&h[2]);
  return ReadResult::complete();
}

// The corners are 16-bit words and the sizes are taken as the file's own
// program computed them, modulo 65536.
ReadResult art_header(std::span<const std::uint8_t> h, PictureSize& size) {
  std::uint16_t left = le16(&h[0]), right = le16(&h[2]);
  std::uint16_t top = le16(&h[4]), bottom = le16(&h[6]);
  size.width_pels = static_cast<std::uint16_t>(right - left);
  size.width_bytes = (size.width_pels + 7) / 8;
  size.height = static_cast<std::uint16_t>(bottom - top);
  return ReadResult::complete();
}

ReadResult ca_header(std::span<const std::uint8_t> h, PictureSize& size) {
  if (h[0] != 'T') return ReadResult::refused("a Newsroom CA file starts with T");
  std::uint16_t top = le16(&h[15]), bottom = le16(&h[17]);
  std::uint16_t left = le16(&h[19]), right = le16(&h[21]);
  size.width_bytes = static_cast<std::uint16_t>(right - left + 8) / 8u;
  size.width_pels = size.width_bytes * 8;
  size.height = static_cast<std::uint16_t>(bottom - top + 1);
  return ReadResult::complete();
}

// FONTASY and BASIC PUT/GET: the width in pels and the height as two words,
// then the rows.
class FontasyWriter final : public Writer {
 public:
  WriteResult write_header(ByteSink& out, const PictureSize& size, const WriteContext&) override {
    // The two words cannot describe a picture of 65536 pels or lines.
    std::uint32_t pels = size.pels();
    if (pels > 0xFFFF || size.height > 0xFFFF) return WriteResult::too_large();
    std::uint8_t header[4];
    put_le16(&header[0], static_cast<std::uint16_t>(pels));
    put_le16(&header[2], static_cast<std::uint16_t>(size.height));
    return WriteResult::wrote(out.write(header, sizeof header));
  }
  WriteResult write_body(ByteSink& out, RowSource& rows, const WriteContext&) override {
    return write_raw_body(out, rows);
  }
};

}  // namespace

std::unique_ptr<Reader> make_pig_reader() { return std::make_unique<PlainRowsReader>(pig_header, 18); }
std::unique_ptr<Reader> make_efs_reader() { return std::make_unique<PlainRowsReader>(efs_header, 44); }
std::unique_ptr<Reader> make_ras_reader() { return std::make_unique<PlainRowsReader>(ras_header, 0); }
std::unique_ptr<Reader> make_fontasy_reader() { return std::make_unique<PlainRowsReader>(fontasy_header, 4); }
std::unique_ptr<Writer> make_fontasy_writer() { return std::make_unique<FontasyWriter>(); }
std::unique_ptr<Reader> make_art_reader() { return std::make_unique<PlainRowsReader>(art_header, 8); }
std::unique_ptr<Reader> make_ca_reader() { return std::make_unique<PlainRowsReader>(ca_header, 32); }

}  // namespace veldra::formats
