// veldra_vlz: the VLZ codec as a whole process, for timing against
// compress(1) and uncompress(1) in bench/compare.
//
//   veldra_vlz encode WIDTH_BYTES LINES RAW_IN VLZ_OUT
//   veldra_vlz decode VLZ_IN RAW_OUT

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/families/vlz.h"
#include "formats/frame/bitmap.h"

namespace {

using namespace veldra::formats;

// Sizes the buffer by seeking to the end and reading the offset back, then fills it with one
// fread; the result is true only when that read returns every byte asked for.
bool read_file(const char* path, std::vector<std::uint8_t>& out) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  std::fseek(f, 0, SEEK_END);
  const long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  const bool ok = std::fread(out.data(), 1, out.size(), f) == out.size();
  std::fclose(f);
  return ok;
}

bool write_file(const char* path, const std::uint8_t* bytes, std::size_t n) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes, 1, n, f) == n;
  // The fclose result counts too, because buffered bytes are only flushed to the file at close,
  // and a failure there would otherwise go unnoticed.
  return std::fclose(f) == 0 && ok;
}

// The raw rows straight from the file mapped into memory, as a writer
// takes them from a picture in memory: no read into a copy of the whole.
class MappedRows final : public RowSource {
 public:
  MappedRows(const std::uint8_t* bytes, PictureSize size) : m_bytes(bytes), m_size(size) {}
  PictureSize size() const override { return m_size; }
  // Rows come from one cursor, m_rows_given, which next_row and next_row_in_place both advance;
  // row i starts at byte i × width_bytes, so with a width of 128 the third row starts at byte 256.
  bool next_row(std::uint8_t* out) override {
    if (m_rows_given >= m_size.height) return false;
    // The row count is widened to size_t before multiplying, so a large picture's offset does not
    // wrap in 32 bits.
    std::memcpy(out, m_bytes + std::size_t{m_rows_given} * m_size.width_bytes, m_size.width_bytes);
    ++m_rows_given;
    return true;
  }
  bool rows_in_place() const override { return true; }
  const std::uint8_t* next_row_in_place() override {
    if (m_rows_given >= m_size.height) return nullptr;
    return m_bytes + std::size_t{m_rows_given++} * m_size.width_bytes;
  }

 private:
  const std::uint8_t* m_bytes;
  PictureSize m_size;
  std::uint32_t m_rows_given = 0;
};

// Bytes straight to the file descriptor (the writer hands over whole chunks).
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : m_fd(fd) {}
  bool write(const std::uint8_t* bytes, std::size_t n) override {
    // ::write may take fewer bytes than asked, so the loop repeats on the remainder; a zero or
    // negative return ends with false, and position counts only the bytes actually written.
    while (n > 0) {
      const ssize_t put = ::write(m_fd, bytes, n);
      if (put <= 0) return false;
      bytes += put;
      n -= static_cast<std::size_t>(put);
      m_position += static_cast<std::uint64_t>(put);
    }
    return true;
  }
  bool seek(std::uint64_t offset) override {
    // The descriptor's offset and m_position move together, so position() keeps matching where the
    // next write lands.
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    m_position = offset;
    return true;
  }
  std::uint64_t position() const override { return m_position; }

 private:
  int m_fd;
  std::uint64_t m_position = 0;
};

bool encode_file(std::uint32_t width_bytes, std::uint32_t lines, const char* in_path, const char* out_path) {
  const int in = ::open(in_path, O_RDONLY);
  if (in < 0) return false;
  const PictureSize size{width_bytes, 0, lines};
  const off_t length = ::lseek(in, 0, SEEK_END);
  // The raw input must be exactly width_bytes × lines bytes long; any other length is refused
  // before anything is mapped or written.
  if (length < 0 || static_cast<std::uint64_t>(length) != size.total_bytes()) {
    ::close(in);
    return false;
  }
  void* map = nullptr;
  if (length > 0) {
    // MAP_POPULATE reads the pages in when the mapping is made rather than on first touch.
    map = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
    if (map == MAP_FAILED) map = nullptr;
  }
  ::close(in);
  if (length > 0 && !map) return false;
  bool ok = false;
  const int out = ::open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out >= 0) {
    MappedRows rows(static_cast<const std::uint8_t*>(map), size);
    FdSink sink(out);
    auto writer = make_vlz_writer();
    const WriteContext context{"BENCH.VLZ"};
    // The header goes first; if it fails, the body is not written at all.
    ok = writer->write_header(sink, size, context).ok() && writer->write_body(sink, rows, context).ok();
    ok = ::close(out) == 0 && ok;
  }
  if (map) ::munmap(map, static_cast<std::size_t>(length));
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "encode") == 0) {
    // atoi yields 0 for text that is not a number, so a non-empty input then fails the length
    // check in encode_file.
    const auto width_bytes = static_cast<std::uint32_t>(std::atoi(argv[2]));
    const auto lines = static_cast<std::uint32_t>(std::atoi(argv[3]));
    return encode_file(width_bytes, lines, argv[4], argv[5]) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "decode") == 0) {
    std::vector<std::uint8_t> file;
    if (!read_file(argv[2], file)) return 1;
    MemorySource source(file);
    FixedAnswers answers;
    auto reader = make_vlz_reader();
    auto decoded = decode_to_bitmap(*reader, kVdxHeaderLength, source, answers);
    // Only a fully decoded picture is written out; a partial decode exits with 1.
    if (!decoded.result.is_complete()) return 1;
    return write_file(argv[3], decoded.bitmap.bytes.data(), decoded.bitmap.bytes.size()) ? 0 : 1;
  }
  // Exit codes: 0 for success, 1 for a failed encode or decode, 2 for wrong arguments.
  std::fprintf(stderr, "usage: veldra_vlz encode WIDTH_BYTES LINES RAW_IN VLZ_OUT | decode VLZ_IN RAW_OUT\n");
  return 2;
}
