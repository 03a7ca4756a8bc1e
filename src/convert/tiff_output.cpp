/*
 * Encodes a one-bit bitmap as a TIFF file held in memory. libtiff is opened on a MemoryFile
 * through the client procedures below, so each write lands in a vector that grows as needed.
 * encode_tiff checks the compression name and the picture's size, sets the tags, and writes every
 * line inverted. It then closes the writer and hands back the buffer.
 */
#include "convert/tiff_output.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "core/byte_spans.h"

namespace veldra::convert {

namespace {

// libtiff writes through these procedures into a growing buffer.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
};

tmsize_t mem_read(thandle_t h, void* out, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  // Clamps the start to the buffer's end, so a position sought past the end reads nothing instead
  // of wrapping. For example, with 10 bytes and the position at 12, take is 0.
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), f->bytes.size() - std::min(f->at, f->bytes.size()));
  if (take) std::memcpy(out, f->bytes.data() + f->at, take);
  f->at += take;
  return static_cast<tmsize_t>(take);
}

tmsize_t mem_write(thandle_t h, void* data, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  const std::size_t size = static_cast<std::size_t>(n);
  // Grows the buffer when a write reaches past its end, including after a seek beyond it; resize
  // zero-fills any gap.
  if (f->at + size > f->bytes.size()) f->bytes.resize(f->at + size);
  std::memcpy(f->bytes.data() + f->at, data, size);
  f->at += size;
  return n;
}

toff_t mem_seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  // Any whence other than SEEK_CUR or SEEK_END counts as an offset from the start.
  std::uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes.size() : 0;
  f->at = static_cast<std::size_t>(base + offset);
  return f->at;
}

// The buffer belongs to the caller's MemoryFile, so closing frees nothing; mapping answers 0, so
// libtiff reads and writes through the procedures.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// Drops libtiff's messages; a failure is reported only through the error string.
void silent(const char*, const char*, va_list) {}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_tiff(const formats::Bitmap& bitmap, const std::string& compression,
                                                     std::string& error) {
  std::uint16_t scheme = COMPRESSION_NONE;
  if (compression == "packbits") scheme = COMPRESSION_PACKBITS;
  else if (compression == "g3") scheme = COMPRESSION_CCITTFAX3;
  else if (compression == "g4") scheme = COMPRESSION_CCITTFAX4;
  else if (compression != "none") {
    error = "unknown TIFF compression '" + compression + "' (none, packbits, g3, g4)";
    return std::nullopt;
  }
  // Without a pel width the whole bytes count: 10 bytes a line give 80 pels.
  const std::uint32_t width = bitmap.width_pels ? bitmap.width_pels : bitmap.width_bytes * 8;
  if (width == 0 || bitmap.height == 0) {
    error = "an empty picture cannot be written as TIFF";
    return std::nullopt;
  }
  // The handlers are process-wide and are set again on every call.
  TIFFSetErrorHandler(silent);
  TIFFSetWarningHandler(silent);
  MemoryFile file;
  TIFF* tiff = TIFFClientOpen("memory", "w", &file, mem_read, mem_write, mem_seek, mem_close, mem_size, mem_map,
                              mem_unmap);
  if (!tiff) {
    error = "cannot start the TIFF writer";
    return std::nullopt;
  }
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, bitmap.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // White is zero, as fax pages are; a set page bit is a white dot.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, scheme);
  // Options 0 keeps Group 3 one-dimensional.
  if (scheme == COMPRESSION_CCITTFAX3) TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
  // Passing 0 lets libtiff choose the strip height.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 200.0);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 200.0);
  TIFFSetField(tiff, TIFFTAG_SOFTWARE, "veldra-convert");
  // Rounds up to whole bytes: 81 pels take 11. Each bitmap line must hold at least this many
  // bytes.
  const std::size_t row_bytes = (width + 7) / 8;
  std::vector<std::uint8_t> row(row_bytes);
  bool ok = true;
  // Stops at the first scanline that libtiff refuses.
  for (std::uint32_t y = 0; y < bitmap.height && ok; ++y) {
    const std::uint8_t* line = bitmap.line(y);
    core::invert_bytes(row.data(), line, row_bytes);
    ok = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
  }
  // Closing finishes the strips and the directory in file.bytes, so it must come before the bytes
  // are taken; it happens on failure too.
  TIFFClose(tiff);
  if (!ok) {
    error = "the TIFF writer failed";
    return std::nullopt;
  }
  return std::move(file.bytes);
}

}  // namespace veldra::convert
