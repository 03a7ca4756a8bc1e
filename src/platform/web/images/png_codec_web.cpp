// PNG in the web page, which has no libpng or zlib. Reading: the browser
// inflates the image data (DecompressionStream) and the rest (filters,
// interlace, bit depths, palettes, transparency) is done here the way libpng
// does it for the native build, so the pels are the same even where the
// browser's own image decoder would differ (colours partly transparent,
// which a canvas keeps multiplied by their alpha; 16-bit samples, which it
// rounds where libpng drops the low byte). A browser without
// DecompressionStream decodes through createImageBitmap and a canvas.
// Writing: the kinds of picture libpng writes natively (one-bit grey, a
// palette, RGB), the lines unfiltered and deflated by the browser
// (CompressionStream): the same pels and picture type, other compressed
// bytes. A browser without CompressionStream encodes through its canvas
// (OffscreenCanvas.convertToBlob, eight-bit RGBA).
// The calls wait for the browser's promises through Asyncify.

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/picture_limits.h"
#include "platform/png_codec.h"

// RGBA, four bytes a pel, in memory the caller frees; 0 when the browser
// cannot decode the bytes. dims[0], dims[1]: width and height.
EM_ASYNC_JS(std::uint8_t*, veldra_js_decode_png, (const std::uint8_t* bytes, int size, int* dims), {
  try {
    const blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type : 'image/png'});
    const bitmap = await createImageBitmap(blob, {premultiplyAlpha : 'none', colorSpaceConversion : 'none'});
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    const out = _malloc(data.length);
    if (!out) return 0;
    HEAPU8.set(data, out);
    HEAP32[dims >> 2] = bitmap.width;
    HEAP32[(dims >> 2) + 1] = bitmap.height;
    bitmap.close();
    return out;
  } catch (e) {
    return 0;
  }
});

// The zlib stream inflated, in memory the caller frees; 0 when the browser
// has no DecompressionStream. out[0]: the bytes that came out; out[1]: 1 when
// the stream was whole, 0 when it broke off or was damaged (what came out
// before that is kept).
EM_ASYNC_JS(std::uint8_t*, veldra_js_inflate, (const std::uint8_t* data, int size, int* out), {
  if (typeof DecompressionStream === 'undefined') return 0;
  const pieces = [];
  let length = 0;
  let whole = 1;
  try {
    const stream = new Blob([HEAPU8.slice(data, data + size)]).stream().pipeThrough(new DecompressionStream('deflate'));
    const reader = stream.getReader();
    for (;;) {
      const piece = await reader.read();
      if (piece.done) break;
      pieces.push(piece.value);
      length += piece.value.length;
    }
  } catch (e) {
    whole = 0;
  }
  const result = _malloc(length + 1);
  if (!result) return 0;
  let at = result;
  for (const piece of pieces) {
    HEAPU8.set(piece, at);
    at += piece.length;
  }
  HEAP32[out >> 2] = length;
  HEAP32[(out >> 2) + 1] = whole;
  return result;
});

// The bytes as a zlib stream, in memory the caller frees; 0 when the browser
// has no CompressionStream.
EM_ASYNC_JS(std::uint8_t*, veldra_js_deflate, (const std::uint8_t* data, int size, int* out_size), {
  if (typeof CompressionStream === 'undefined') return 0;
  try {
    const stream = new Blob([HEAPU8.slice(data, data + size)]).stream().pipeThrough(new CompressionStream('deflate'));
    const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    const out = _malloc(bytes.length + 1);
    if (!out) return 0;
    HEAPU8.set(bytes, out);
    HEAP32[out_size >> 2] = bytes.length;
    return out;
  } catch (e) {
    return 0;
  }
});

// The PNG file of RGBA pels, in memory the caller frees; 0 on failure.
EM_ASYNC_JS(std::uint8_t*, veldra_js_encode_png, (const std::uint8_t* rgba, int width, int height, int* size), {
  try {
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    const pels = new ImageData(new Uint8ClampedArray(HEAPU8.slice(rgba, rgba + width * height * 4).buffer), width,
                               height);
    context.putImageData(pels, 0, 0);
    const blob = await canvas.convertToBlob({type : 'image/png'});
    const file = new Uint8Array(await blob.arrayBuffer());
    const out = _malloc(file.length);
    if (!out) return 0;
    HEAPU8.set(file, out);
    HEAP32[size >> 2] = file.length;
    return out;
  } catch (e) {
    return 0;
  }
});

namespace veldra::platform {

namespace {

std::uint32_t big_endian_32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 | std::uint32_t{bytes[at + 2]} << 8 |
         std::uint32_t{bytes[at + 3]};
}

void put_big_endian_32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The browser does not report a PNG's resolution: read the pHYs chunk here.
// Chunk lengths are checked against what is left of the file.
double stated_dpi(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = big_endian_32(bytes, at);
    if (length > bytes.size() - at - 12) return 0;
    const std::uint8_t* type = bytes.data() + at + 4;
    if (std::memcmp(type, "pHYs", 4) == 0 && length >= 9) {
      const std::uint32_t per_metre_x = big_endian_32(bytes, at + 8);
      const std::uint8_t unit = bytes[at + 16];
      return unit == 1 && per_metre_x > 0 ? per_metre_x * 0.0254 : 0;
    }
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return 0;
    at += 12 + length;
  }
  return 0;
}

struct Freed {
  void operator()(std::uint8_t* p) const { std::free(p); }
};


// What the header and the other chunks before the image data say.
struct PngHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int depth = 0;    // bits a sample
  int colour = 0;   // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  bool interlaced = false;
  std::vector<PaletteColour> palette;
  std::vector<std::uint8_t> palette_alpha;  // tRNS of a palette picture
  bool keyed = false;                       // tRNS of a grey or RGB picture
  std::uint16_t key[3] = {0, 0, 0};         // its grey, or red, green, blue
  std::vector<std::uint8_t> data;           // the IDAT chunks joined
};

int channels_of(int colour) {
  switch (colour) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

bool valid_depth(int colour, int depth) {
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

std::uint16_t big_endian_16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// The chunks, each length checked against what is left. False when the
// file is damaged before its image data.
bool read_chunks(std::span<const std::uint8_t> bytes, PngHeader& png) {
  std::size_t at = 8;
  bool header = false;
  while (bytes.size() - at >= 12) {
    const std::uint32_t length = big_endian_32(bytes, at);
    if (length > bytes.size() - at - 12) break;  // cut inside the chunk: take what came before
    const std::uint8_t* type = bytes.data() + at + 4;
    const std::uint8_t* body = bytes.data() + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length != 13) return false;
      png.width = big_endian_32(bytes, at + 8);
      png.height = big_endian_32(bytes, at + 12);
      png.depth = body[8];
      png.colour = body[9];
      if (body[10] != 0 || body[11] != 0 || body[12] > 1) return false;
      png.interlaced = body[12] == 1;
      if (png.width == 0 || png.height == 0 || !valid_depth(png.colour, png.depth)) return false;
      header = true;
    } else if (!header) {
      return false;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      if (length % 3 != 0 || length / 3 > 256) return false;
      png.palette.clear();
      for (std::uint32_t i = 0; i < length; i += 3) png.palette.push_back({body[i], body[i + 1], body[i + 2]});
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (png.colour == 3) {
        png.palette_alpha.assign(body, body + std::min<std::uint32_t>(length, 256));
      } else if (png.colour == 0 && length >= 2) {
        png.keyed = true;
        png.key[0] = big_endian_16(body);
      } else if (png.colour == 2 && length >= 6) {
        png.keyed = true;
        for (int i = 0; i < 3; ++i) png.key[i] = big_endian_16(body + 2 * i);
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      png.data.insert(png.data.end(), body, body + length);
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  return header && (png.colour != 3 || !png.palette.empty());
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes a line's filter in place; `previous` is the line above (zeros for
// the first line of a pass). False for a filter type PNG does not have.
bool unfilter(std::uint8_t type, std::uint8_t* line, const std::uint8_t* previous, std::size_t size,
              std::size_t pel_bytes) {
  for (std::size_t i = 0; i < size; ++i) {
    const int left = i >= pel_bytes ? line[i - pel_bytes] : 0;
    const int up = previous[i];
    const int corner = i >= pel_bytes ? previous[i - pel_bytes] : 0;
    switch (type) {
      case 0: break;
      case 1: line[i] = static_cast<std::uint8_t>(line[i] + left); break;
      case 2: line[i] = static_cast<std::uint8_t>(line[i] + up); break;
      case 3: line[i] = static_cast<std::uint8_t>(line[i] + (left + up) / 2); break;
      case 4: line[i] = static_cast<std::uint8_t>(line[i] + paeth(left, up, corner)); break;
      default: return false;
    }
  }
  return true;
}

// One pel of a line as libpng hands it to the native reader: 8-bit RGBA,
// samples of fewer bits scaled up, 16-bit samples cut to their high byte,
// transparency from tRNS compared at the picture's own depth.
void pel_rgba(const PngHeader& png, const std::uint8_t* line, std::uint32_t x, std::uint8_t* rgba) {
  const int depth = png.depth;
  const int channels = channels_of(png.colour);
  std::uint16_t sample[4] = {0, 0, 0, 0};
  for (int c = 0; c < channels; ++c) {
    if (depth == 16) {
      sample[c] = big_endian_16(line + (std::size_t{x} * channels + c) * 2);
    } else if (depth == 8) {
      sample[c] = line[std::size_t{x} * channels + c];
    } else {
      const std::size_t bit = std::size_t{x} * depth;
      sample[c] = static_cast<std::uint16_t>((line[bit / 8] >> (8 - depth - bit % 8)) & ((1 << depth) - 1));
    }
  }
  const auto eight = [depth](std::uint16_t v) -> std::uint8_t {
    if (depth == 16) return static_cast<std::uint8_t>(v >> 8);
    if (depth == 8) return static_cast<std::uint8_t>(v);
    return static_cast<std::uint8_t>(v * 255 / ((1 << depth) - 1));
  };
  switch (png.colour) {
    case 0:
      rgba[0] = rgba[1] = rgba[2] = eight(sample[0]);
      rgba[3] = png.keyed && sample[0] == png.key[0] ? 0 : 255;
      break;
    case 2:
      for (int c = 0; c < 3; ++c) rgba[c] = eight(sample[c]);
      rgba[3] = png.keyed && sample[0] == png.key[0] && sample[1] == png.key[1] && sample[2] == png.key[2] ? 0 : 255;
      break;
    case 3: {
      // An index past the palette is black, as in libpng's padded table.
      const std::uint16_t index = sample[0];
      const PaletteColour colour = index < png.palette.size() ? png.palette[index] : PaletteColour{};
      rgba[0] = colour.r, rgba[1] = colour.g, rgba[2] = colour.b;
      rgba[3] = index < png.palette_alpha.size() ? png.palette_alpha[index] : 255;
      break;
    }
    case 4:
      rgba[0] = rgba[1] = rgba[2] = eight(sample[0]);
      rgba[3] = eight(sample[1]);
      break;
    case 6:
      for (int c = 0; c < 4; ++c) rgba[c] = eight(sample[c]);
      break;
  }
}

// The seven passes of an interlaced picture: first column and line, steps.
struct Pass {
  std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};

enum class Decoded { Whole, Short, Damaged };

// The inflated data into grey levels. `lines` gets the lines that are
// whole: all of them, or for a picture that is not interlaced, those before
// the data broke off.
Decoded decode_lines(const PngHeader& png, std::span<const std::uint8_t> data, GreyImage& image,
                     std::uint32_t& lines) {
  const int bits = png.depth * channels_of(png.colour);
  const std::size_t pel_bytes = static_cast<std::size_t>(std::max(1, bits / 8));
  image.grey.assign(std::size_t{png.width} * png.height, 255);
  lines = 0;
  std::vector<std::uint8_t> line, previous;
  std::uint8_t rgba[4];
  std::size_t at = 0;
  const std::span<const Pass> passes = png.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole);
  for (const Pass& pass : passes) {
    if (pass.x0 >= png.width || pass.y0 >= png.height) continue;
    const std::uint32_t pass_width = (png.width - pass.x0 + pass.dx - 1) / pass.dx;
    const std::uint32_t pass_height = (png.height - pass.y0 + pass.dy - 1) / pass.dy;
    const std::size_t size = (std::size_t{pass_width} * static_cast<std::size_t>(bits) + 7) / 8;
    previous.assign(size, 0);
    for (std::uint32_t row = 0; row < pass_height; ++row) {
      if (data.size() - at < size + 1) return Decoded::Short;
      const std::uint8_t type = data[at];
      line.assign(data.begin() + static_cast<std::ptrdiff_t>(at + 1),
                  data.begin() + static_cast<std::ptrdiff_t>(at + 1 + size));
      at += size + 1;
      if (!unfilter(type, line.data(), previous.data(), size, pel_bytes)) return Decoded::Damaged;
      const std::uint32_t y = pass.y0 + row * pass.dy;
      for (std::uint32_t i = 0; i < pass_width; ++i) {
        pel_rgba(png, line.data(), i, rgba);
        image.grey[std::size_t{y} * png.width + pass.x0 + i * pass.dx] = over_white(luma(rgba[0], rgba[1], rgba[2]), rgba[3]);
      }
      if (!png.interlaced) lines = y + 1;
      previous.swap(line);
    }
  }
  lines = png.height;
  return Decoded::Whole;
}

// The browser's own decoder, where it has no DecompressionStream: the same
// pels for opaque pictures of up to 8 bits a sample.
std::optional<GreyImage> decode_through_canvas(std::span<const std::uint8_t> bytes, std::uint32_t width,
                                               std::uint32_t height, std::string& error) {
  int dims[2] = {0, 0};
  const std::unique_ptr<std::uint8_t, Freed> rgba(
      veldra_js_decode_png(bytes.data(), static_cast<int>(bytes.size()), dims));
  if (!rgba || dims[0] != static_cast<int>(width) || dims[1] != static_cast<int>(height)) {
    error = "damaged PNG file";
    return std::nullopt;
  }
  GreyImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.dpi = stated_dpi(bytes);
  const std::size_t pels = std::size_t{width} * height;
  image.grey.resize(pels);
  const std::uint8_t* p = rgba.get();
  for (std::size_t i = 0; i < pels; ++i, p += 4) image.grey[i] = over_white(luma(p[0], p[1], p[2]), p[3]);
  return image;
}

}  // namespace

std::optional<GreyImage> decode_png(std::span<const std::uint8_t> bytes, std::string& error, ShortData short_data) {
  // The size first, from the header chunk, so that a picture too large is
  // refused by its size and not as a damaged file.
  if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
    error = "damaged PNG file";
    return std::nullopt;
  }
  const std::uint32_t width = big_endian_32(bytes, 16);
  const std::uint32_t height = big_endian_32(bytes, 20);
  if (picture_too_large(width, height)) {
    error = too_large_message(width, height);
    return std::nullopt;
  }
  PngHeader png;
  if (!read_chunks(bytes, png)) {
    error = "damaged PNG file";
    return std::nullopt;
  }
  int inflated[2] = {0, 0};
  const std::unique_ptr<std::uint8_t, Freed> data(
      veldra_js_inflate(png.data.data(), static_cast<int>(png.data.size()), inflated));
  if (!data) return decode_through_canvas(bytes, width, height, error);
  png.data.clear();

  GreyImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.dpi = stated_dpi(bytes);
  std::uint32_t lines = 0;
  const Decoded decoded =
      decode_lines(png, {data.get(), static_cast<std::size_t>(inflated[0])}, image, lines);
  if (decoded == Decoded::Whole) return image;
  // Data that end early (or break): the lines before, as the native reader
  // keeps them for the converter; refused otherwise.
  const char* why = decoded == Decoded::Short && inflated[1] == 0 ? "the PNG data end early" : "damaged PNG data";
  if (short_data == ShortData::KeepRows) {
    if (lines == 0) {
      error = std::string(why) + ", before the first line of the " + std::to_string(width) + " x " +
              std::to_string(height) + " picture";
      return std::nullopt;
    }
    image.height = static_cast<int>(lines);
    image.grey.resize(std::size_t{width} * lines);
    image.complete = false;
    image.problem = why;
    return image;
  }
  error = "damaged PNG file";
  return std::nullopt;
}

namespace {

void put_chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
  put_big_endian_32(png, static_cast<std::uint32_t>(body.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  put_big_endian_32(png, crc32(png.data() + start, png.size() - start));
}

std::vector<std::uint8_t> resolution_chunk_body(double dpi) {
  std::vector<std::uint8_t> body;
  const auto per_metre = static_cast<std::uint32_t>(dpi / 0.0254 + 0.5);
  put_big_endian_32(body, per_metre);
  put_big_endian_32(body, per_metre);
  body.push_back(1);  // the unit is the metre
  return body;
}

// The picture in the layout libpng writes it in; empty when the browser
// cannot deflate.
std::vector<std::uint8_t> encode_deflated(int width, int height, PngKind kind,
                                          const std::vector<PaletteColour>* palette, const PngRowFill& fill_row,
                                          double dpi) {
  const std::size_t pels = static_cast<std::size_t>(width);
  const std::size_t row_bytes = kind == PngKind::OneBitGrey ? (pels + 7) / 8 : kind == PngKind::Palette ? pels : pels * 3;
  std::vector<std::uint8_t> lines;
  lines.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
  std::vector<std::uint8_t> row;
  for (int y = 0; y < height; ++y) {
    fill_row(y, row);
    row.resize(row_bytes, 0);
    lines.push_back(0);  // no filter
    lines.insert(lines.end(), row.begin(), row.end());
  }
  int size = 0;
  const std::unique_ptr<std::uint8_t, Freed> deflated(
      veldra_js_deflate(lines.data(), static_cast<int>(lines.size()), &size));
  if (!deflated) return {};

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<std::uint8_t> header;
  put_big_endian_32(header, static_cast<std::uint32_t>(width));
  put_big_endian_32(header, static_cast<std::uint32_t>(height));
  header.push_back(kind == PngKind::OneBitGrey ? 1 : 8);
  header.push_back(kind == PngKind::OneBitGrey ? 0 : kind == PngKind::Palette ? 3 : 2);
  header.insert(header.end(), {0, 0, 0});  // deflate, adaptive filters, not interlaced
  put_chunk(png, "IHDR", header);
  if (kind == PngKind::Palette && palette) {
    std::vector<std::uint8_t> colours;
    for (const PaletteColour& c : *palette) colours.insert(colours.end(), {c.r, c.g, c.b});
    put_chunk(png, "PLTE", colours);
  }
  if (dpi > 0) put_chunk(png, "pHYs", resolution_chunk_body(dpi));
  put_chunk(png, "IDAT", std::vector<std::uint8_t>(deflated.get(), deflated.get() + size));
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace

std::vector<std::uint8_t> encode_png(int width, int height, PngKind kind, const std::vector<PaletteColour>* palette,
                                     const PngRowFill& fill_row, double dpi) {
  if (width <= 0 || height <= 0 || picture_too_large(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return {};
  if (std::vector<std::uint8_t> png = encode_deflated(width, height, kind, palette, fill_row, dpi); !png.empty())
    return png;
  const std::size_t row_pels = static_cast<std::size_t>(width);
  std::vector<std::uint8_t> rgba(row_pels * static_cast<std::size_t>(height) * 4);
  std::vector<std::uint8_t> row;
  for (int y = 0; y < height; ++y) {
    fill_row(y, row);
    std::uint8_t* out = &rgba[static_cast<std::size_t>(y) * row_pels * 4];
    for (std::size_t x = 0; x < row_pels; ++x, out += 4) {
      std::uint8_t r = 0, g = 0, b = 0;
      switch (kind) {
        case PngKind::OneBitGrey:
          if (x / 8 < row.size() && (row[x / 8] & (0x80 >> (x % 8)))) r = g = b = 0xFF;
          break;
        case PngKind::Palette:
          if (x < row.size() && palette && row[x] < palette->size()) {
            const PaletteColour& c = (*palette)[row[x]];
            r = c.r, g = c.g, b = c.b;
          }
          break;
        case PngKind::Rgb:
          if (x * 3 + 2 < row.size()) r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
          break;
      }
      out[0] = r, out[1] = g, out[2] = b, out[3] = 0xFF;
    }
  }
  int size = 0;
  const std::unique_ptr<std::uint8_t, Freed> file(veldra_js_encode_png(rgba.data(), width, height, &size));
  if (!file || size < 33) return {};
  std::vector<std::uint8_t> png(file.get(), file.get() + size);
  if (dpi > 0) {
    // The resolution goes in a pHYs chunk right after the header chunk
    // (8 bytes of signature, 25 of IHDR), where libpng puts it.
    std::vector<std::uint8_t> chunk;
    put_chunk(chunk, "pHYs", resolution_chunk_body(dpi));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  }
  return png;
}

}  // namespace veldra::platform
