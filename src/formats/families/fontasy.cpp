#include "formats/families/fontasy.h"

#include "formats/frame/plain_rows.h"

namespace veldra::formats {

namespace {

ReadResult fontasy_header(std::span<const std::uint8_t> h, PictureSize& size) {
  size.width_pels = le16(&h[0]);
  size.width_bytes = (size.width_pels + 7) / 8;
  size.height = le16(&h[2]);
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

std::unique_ptr<Reader> make_fontasy_reader() { return make_plain_rows_reader(fontasy_header, 4); }
std::unique_ptr<Writer> make_fontasy_writer() { return std::make_unique<FontasyWriter>(); }

}  // namespace veldra::formats
