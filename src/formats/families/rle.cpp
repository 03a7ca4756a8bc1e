#include "formats/families/rle.h"

namespace veldra::formats {

namespace {

constexpr int kEsc = 0x1B;

class RleReader final : public Reader {
 public:
  ReadResult check_header(std::span<const std::uint8_t> header, ReadContext&, HeaderInfo& info) override {
    if (header.size() < kRleHeaderLength || header[0] != kEsc || header[1] != 'G') {
      return ReadResult::refused("not a CompuServe RLE header");
    }
    if (header[2] == 'H') {
      info.size = {32, 256, 192};
    } else if (header[2] == 'M') {
      info.size = {16, 128, 96};
    } else {
      return ReadResult::refused("not a CompuServe RLE picture mode");
    }
    m_size = info.size;
    return ReadResult::complete();
  }

  ReadResult decode_body(ReadContext& context) override {
    InputStream in(context.source);
    StreamOut out(context.sink);
    int colour = 1;
    unsigned pending = 0;  // bits of the byte being built
    int filled = 0;
    while (!out.done()) {
      int c = in.get();
      if (c < 0) break;
      if (c == kEsc) {
        // ESC "G" and a letter; "N" ends the picture, any other letter is
        // passed over and the byte after it is read as a run.
        if (in.get() != 'G') break;
        int letter = in.get();
        if (letter < 0 || letter == 'N') break;
        c = in.get();
        if (c < 0) break;
      }
      if (c < 0x20) break;  // a control byte (a carriage return) ends the picture
      colour ^= 1;
      unsigned run = static_cast<unsigned>(c - 0x20);
      while (run > 0 && filled != 0) {
        pending = (pending << 1) | static_cast<unsigned>(colour);
        --run;
        if (++filled == 8) {
          out.put(static_cast<std::uint8_t>(pending));
          pending = 0;
          filled = 0;
        }
      }
      if (run >= 8) {
        out.fill(colour ? 0xFF : 0x00, run / 8);
        run %= 8;
      }
      for (; run > 0; --run, ++filled) pending = (pending << 1) | static_cast<unsigned>(colour);
    }
    // A last incomplete byte is not stored.
    out.flush();
    return body_result(context.sink, m_size, "the runs end early");
  }

 private:
  PictureSize m_size;
};

}  // namespace

std::unique_ptr<Reader> make_rle_reader() { return std::make_unique<RleReader>(); }

Certainty sniff_rle(std::span<const std::uint8_t> h) {
  return h.size() >= 3 && h[0] == 0x1B && h[1] == 'G' && (h[2] == 'H' || h[2] == 'M') ? Certainty::Sure
                                                                                       : Certainty::None;
}

}  // namespace veldra::formats
