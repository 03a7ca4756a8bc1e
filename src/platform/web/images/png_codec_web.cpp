// PNG in the web page, which has no libpng: the browser's own decoder and
// encoder do the work (createImageBitmap, OffscreenCanvas.convertToBlob).
// The pels come out as the native build's; the bytes of a written file are
// the browser's (its own filters and compression, eight bits a sample).
// The calls wait for the browser's promises through Asyncify.

#include <emscripten.h>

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

}  // namespace

std::optional<GreyImage> decode_png(std::span<const std::uint8_t> bytes, std::string& error, ShortData) {
  // The size first, from the header chunk, so that a picture too large is
  // refused by its size and not handed to the browser.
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
  int dims[2] = {0, 0};
  const std::unique_ptr<std::uint8_t, Freed> rgba(
      veldra_js_decode_png(bytes.data(), static_cast<int>(bytes.size()), dims));
  // The browser decodes a whole file or nothing: a file cut short is
  // refused, even where the native reader would keep the lines before the cut.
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

std::vector<std::uint8_t> encode_png(int width, int height, PngKind kind, const std::vector<PaletteColour>* palette,
                                     const PngRowFill& fill_row, double dpi) {
  if (width <= 0 || height <= 0 || picture_too_large(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)))
    return {};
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
    put_big_endian_32(chunk, 9);
    const std::size_t body = chunk.size();
    for (char c : {'p', 'H', 'Y', 's'}) chunk.push_back(static_cast<std::uint8_t>(c));
    const auto per_metre = static_cast<std::uint32_t>(dpi / 0.0254 + 0.5);
    put_big_endian_32(chunk, per_metre);
    put_big_endian_32(chunk, per_metre);
    chunk.push_back(1);  // the unit is the metre
    put_big_endian_32(chunk, crc32(chunk.data() + body, chunk.size() - body));
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());
  }
  return png;
}

}  // namespace veldra::platform
