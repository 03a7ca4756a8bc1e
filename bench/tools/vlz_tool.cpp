// veldra_vlz: the VLZ codec as a whole process, for timing against
// compress(1) and uncompress(1) in bench/compare.
//
//   veldra_vlz encode WIDTH_BYTES LINES RAW_IN VLZ_OUT
//   veldra_vlz decode VLZ_IN RAW_OUT

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/bitmap.h"
#include "formats/vlz.h"

namespace {

using namespace veldra::formats;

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
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "encode") == 0) {
    Bitmap bitmap;
    bitmap.width_bytes = static_cast<std::uint32_t>(std::atoi(argv[2]));
    bitmap.height = static_cast<std::uint32_t>(std::atoi(argv[3]));
    if (!read_file(argv[4], bitmap.bytes) || bitmap.bytes.size() != bitmap.size().total_bytes()) return 1;
    auto writer = make_vlz_writer();
    auto bytes = encode_bitmap(*writer, bitmap, WriteContext{"BENCH.VLZ"});
    return bytes && write_file(argv[5], bytes->data(), bytes->size()) ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "decode") == 0) {
    std::vector<std::uint8_t> file;
    if (!read_file(argv[2], file)) return 1;
    MemorySource source(file);
    FixedAnswers answers;
    auto reader = make_vlz_reader();
    auto decoded = decode_to_bitmap(*reader, kVdxHeaderLength, source, answers);
    if (!decoded.result.is_complete()) return 1;
    return write_file(argv[3], decoded.bitmap.bytes.data(), decoded.bitmap.bytes.size()) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: veldra_vlz encode WIDTH_BYTES LINES RAW_IN VLZ_OUT | decode VLZ_IN RAW_OUT\n");
  return 2;
}
