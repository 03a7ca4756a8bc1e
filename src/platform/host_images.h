#pragma once
// Pictures in the host's own formats, PNG and the netpbm family, for the
// converter and the simulated scanner's paper: read into grey levels, turned
// into one bit per pel by a threshold or a dither, and written back as
// one-bit PNG or PBM. In the one-bit rows a set bit is a white (lit) dot,
// as on the page, most significant bit leftmost.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veldra::platform {

struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> grey;  // width x height, 0 black .. 255 white
  double dpi = 0;                  // resolution the file states, 0 when none
  // False when the data end (or break) before the last line: `height` is
  // then the lines that arrived, the last one white where its pels are
  // missing, and `problem` says what happened.
  bool complete = true;
  std::string problem;
};

// What to do with a file whose data end before its last line.
enum class ShortData {
  Refuse,    // no picture, a message
  KeepRows,  // the lines that arrived, marked incomplete (the converter)
};

// A PNG of any kind (transparent parts over white) or a PBM, PGM or PPM
// (plain or raw). Empty with a message in `error` when the bytes are none of
// these, are damaged, end before the first line, or state a picture larger
// than the largest (platform/picture_limits.h: "too large (W x H): ...").
std::optional<GreyImage> decode_host_image(std::span<const std::uint8_t> bytes, std::string& error,
                                           ShortData short_data = ShortData::Refuse);
bool looks_like_host_image(std::span<const std::uint8_t> head);

enum class Dither {
  Threshold,       // 50 % (or the level given)
  Atkinson,        // error diffusion to six neighbours, 6/8 of the error
  FloydSteinberg,  // error diffusion, 7/16 3/16 5/16 1/16
  Bayer,           // 4 x 4 ordered
  Clustered,       // 4 x 4 clustered dot
};

// One-bit rows of (width + 7) / 8 bytes; a pel at or above the level is white.
std::vector<std::uint8_t> to_bits(const GreyImage& image, Dither dither, int level = 128);

// The grey a colour shows as, for every host picture: Rec. 601 luma of the
// samples (any range), rounded.
constexpr std::uint32_t luma(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (299 * r + 587 * g + 114 * b + 500) / 1000;
}
// A grey level of 0..255 seen through an alpha of 0..255 over white.
constexpr std::uint8_t over_white(std::uint32_t grey, std::uint32_t alpha) {
  return static_cast<std::uint8_t>((grey * alpha + 255 * (255 - alpha) + 127) / 255);
}
// The grey picture of colours given three bytes a pel, as PNG input of the
// same colours would be.
GreyImage grey_of_rgb(std::span<const std::uint8_t> rgb, int width, int height);

// One-bit pictures to file bytes. `width_bytes` is the row stride of `bits`;
// pels beyond `width` are not written. A PNG states `dpi` when it is above 0.
std::vector<std::uint8_t> encode_bits_png(const std::uint8_t* bits, int width_bytes, int width, int height,
                                          double dpi = 0);
std::vector<std::uint8_t> encode_bits_pbm(const std::uint8_t* bits, int width_bytes, int width, int height);

// The PBM (P4) writer every one-bit picture goes out through, the whole
// picture at once or a row at a time for pictures too large to copy: the
// header, then each row `row(y)` gives (at least (width + 7) / 8 bytes, a
// set bit white) with a set bit black, as PBM has it, and the bits past
// `width` clear. `out` takes the pieces in order; false stops the writer,
// which then returns false.
using PbmRowSource = std::function<const std::uint8_t*(int y)>;
using PbmByteSink = std::function<bool(std::span<const std::uint8_t>)>;
bool write_bits_pbm(int width, int height, const PbmRowSource& row, const PbmByteSink& out);
// The same into the file `path`; false with "cannot create PATH" or "cannot
// write PATH" in `error`.
bool save_bits_pbm(const std::string& path, int width, int height, const PbmRowSource& row, std::string& error);
// A palette PNG of colour indexes (one byte a pel) with its colour table.
struct PaletteColour {
  std::uint8_t r = 0, g = 0, b = 0;
};
std::vector<std::uint8_t> encode_palette_png(const std::vector<std::uint8_t>& indexes, int width, int height,
                                             const std::vector<PaletteColour>& palette);
// A true-colour PNG of 8-bit red, green and blue (three bytes a pel).
std::vector<std::uint8_t> encode_rgb_png(const std::vector<std::uint8_t>& rgb, int width, int height);

// A true-colour PNG of three bytes a pel (red, green, blue), row after row.
std::vector<std::uint8_t> encode_rgb_png(const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace veldra::platform
