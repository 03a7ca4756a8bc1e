#include "formats/families/vlz.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/frame/bitmap.h"
#include "formats/table/format_table.h"
#include "../../bench/support/text_page.h"
#include "fax_coding.h"
#include "lzw_codes.h"

namespace veldra::formats {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bitmap picture(std::uint32_t width_bytes, std::uint32_t height) {
  Bitmap b;
  b.width_bytes = width_bytes;
  b.height = height;
  b.bytes.assign(std::size_t{width_bytes} * height, 0);
  return b;
}

// Noise that LZW cannot shorten much: fills the table quickly.
void fill_noise(Bitmap& b, std::uint32_t seed) {
  for (auto& byte : b.bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 16);
  }
}

Bytes encode(const Bitmap& b, const std::string& name = "C:\\PICS\\TEST.VLZ") {
  auto writer = make_vlz_writer();
  WriteContext context;
  context.file_name = name;
  auto bytes = encode_bitmap(*writer, b, context);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or(Bytes{});
}

DecodedPicture decode(ByteSource& source) {
  auto reader = make_vlz_reader();
  FixedAnswers answers;
  return decode_to_bitmap(*reader, kVdxHeaderLength, source, answers);
}

DecodedPicture decode(const Bytes& bytes) {
  MemorySource source(bytes);
  return decode(source);
}

// A file around a hand-made code stream.
Bytes file_with_stream(std::uint16_t width_bytes, std::uint16_t height, const Bytes& stream,
                       std::uint8_t type = kVdxPictureType, std::uint16_t version = 0x0100) {
  Bytes f = {'V', 'D', 'X', static_cast<std::uint8_t>(version), static_cast<std::uint8_t>(version >> 8), type, 2, 0, 0, 0,
             'A', ':', 0x12};
  std::uint32_t length = static_cast<std::uint32_t>(6 + stream.size());
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  f.insert(f.end(), {0, 0, static_cast<std::uint8_t>(width_bytes), static_cast<std::uint8_t>(width_bytes >> 8),
                     static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)});
  f.insert(f.end(), stream.begin(), stream.end());
  return f;
}

// Reads codes back out of a stream, least significant bit first.
struct CodeReader {
  const Bytes& bytes;
  std::size_t bit = 0;
  unsigned take(int width) {
    unsigned code = 0;
    for (int i = 0; i < width; ++i, ++bit) {
      if ((bytes.at(bit / 8) >> (bit % 8)) & 1) code |= 1u << i;
    }
    return code;
  }
};

TEST(VlzTest, RowRegistered) {
  const FormatRow* row = find_format(FormatId::Vlz);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->extension, "VLZ");
  EXPECT_EQ(row->name, "vlz");
  EXPECT_EQ(row->header_length, 10u);
  EXPECT_NE(row->make_reader, nullptr);
  EXPECT_NE(row->make_writer, nullptr);
  EXPECT_EQ(find_format("vlz"), row);
}

TEST(VlzTest, SavedPicturesReadBackIdentical) {
  struct Case {
    const char* what;
    std::uint32_t width_bytes, height;
    int fill;  // 0 zeros, 1 noise, 2 rows of runs and noise
  };
  const Case cases[] = {
      {"one all-zero line", 128, 1, 0},
      {"one byte", 1, 1, 1},
      {"noise that fills the table several times", 128, 64, 1},
      {"8184 pels wide", 1023, 300, 2},
      {"tall and narrow", 1, 5000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bitmap b = picture(c.width_bytes, c.height);
    if (c.fill == 1) fill_noise(b, 99);
    if (c.fill == 2) {
      for (std::uint32_t y = 0; y < b.height; ++y) {
        std::uint8_t* line = b.line(y);
        for (std::uint32_t x = 0; x < b.width_bytes; ++x)
          line[x] = (y % 7 == 3) ? static_cast<std::uint8_t>((x * 37 + y * 11) ^ (x >> 3)) : static_cast<std::uint8_t>(x / 50 + y % 3);
      }
    }
    Bytes file = encode(b);
    DecodedPicture d = decode(file);
    EXPECT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_EQ(d.info.size.width_bytes, c.width_bytes);
    EXPECT_EQ(d.info.size.height, c.height);
    EXPECT_EQ(d.bitmap.height, c.height);
    EXPECT_TRUE(d.bitmap.bytes == b.bytes);
  }
}

TEST(VlzTest, TinyPictureGivesTheExactBytes) {
  // Two lines of two bytes: 41 41 / 41 42. The coder sends
  //   clear 256; 41 (and makes 258 = 41 41); 258 (makes 259 = 41 41 42);
  //   42; end 257
  // all nine bits wide, least significant bit first:
  //   bits 0-8 256, 9-17 0x41, 18-26 258, 27-35 0x42, 36-44 257 -> 45 bits, 6 bytes.
  Bitmap b = picture(2, 2);
  b.bytes = {0x41, 0x41, 0x41, 0x42};
  Bytes file = encode(b, "C:\\A.VLZ");
  const Bytes want = {
      'V', 'D', 'X', 0x00, 0x01,  // version 0x0100
      0x10,                        // a picture
      8, 0, 0, 0,                  // name block of 8 bytes, reserved
      'C', ':', '\\', 'A', '.', 'V', 'L', 'Z',
      0x12,                        // picture block
      12, 0, 0, 0,                 // 6 + 6 bytes of codes
      0, 0, 2, 0, 2, 0,            // reserved, 2 bytes wide, 2 lines
      0x00, 0x83, 0x08, 0x14, 0x12, 0x10,
  };
  EXPECT_EQ(file, want);
}

// The code stream the format asks for, the slow way: greedy LZW over the
// picture's bytes as one stream, a plain map for the dictionary, codes as
// wide as the reader expects them (test::LzwCodeWriter), a clear as soon as
// the reader's table is full, and the end code as wide as the code before it.
// clears_at, when given, gets the index of the byte at which each clear
// after the first starts the table again.
Bytes reference_stream(const Bytes& bytes, std::vector<std::size_t>* clears_at = nullptr) {
  test::LzwCodeWriter w(8);
  std::map<std::pair<unsigned, unsigned>, unsigned> table;
  unsigned next = 258;
  w.code(256);
  int last_width = w.width;
  if (!bytes.empty()) {
    unsigned p = bytes[0];
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      const unsigned c = bytes[i];
      if (auto it = table.find({p, c}); it != table.end()) {
        p = it->second;
        continue;
      }
      if (next < 4096) table[{p, c}] = next++;
      w.code(p);
      if (w.next == 4096) {
        if (clears_at) clears_at->push_back(i);
        w.code(256);
        table.clear();
        next = 258;
      }
      p = c;
    }
    last_width = w.width;
    w.code(p);
  }
  w.raw(257, last_width);
  return w.finish();
}

TEST(VlzTest, CoderMatchesAPlainReferenceOnRandomPictures) {
  std::mt19937 rng(20240611);
  auto pick = [&rng](std::uint32_t lo, std::uint32_t hi) { return std::uniform_int_distribution<std::uint32_t>(lo, hi)(rng); };
  enum Kind { Noise, Runs, TextLike, Mixed };
  const std::size_t sizes[] = {0, 1, 2, 3, 255, 4096, 5000, 20000, 65540, 100000};
  for (int kind = Noise; kind <= Mixed; ++kind) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", " + std::to_string(size) + " bytes");
      // Any row length that divides the size and keeps the height in a
      // 16-bit field (the coder runs over the rows as one stream).
      std::vector<std::uint32_t> widths;
      for (std::uint32_t w = 1; w <= 3000 && w <= std::max<std::size_t>(size, 1); ++w)
        if (size % w == 0 && size / w <= 0xFFFF) widths.push_back(w);
      const std::uint32_t width = widths[pick(0, static_cast<std::uint32_t>(widths.size() - 1))];
      Bitmap b = picture(width, static_cast<std::uint32_t>(size / width));
      std::size_t i = 0;
      while (i < size) {
        const int k = kind == Mixed ? static_cast<int>(pick(Noise, TextLike)) : kind;
        const std::size_t span = std::min<std::size_t>(size - i, k == Runs ? pick(1, 9000) : pick(1, 3000));
        const std::uint8_t run_byte = pick(0, 3) == 0 ? static_cast<std::uint8_t>(pick(0, 255)) : pick(0, 1) ? 0xFF : 0x00;
        for (std::size_t j = 0; j < span; ++j, ++i) {
          if (k == Noise) b.bytes[i] = static_cast<std::uint8_t>(pick(0, 255));
          // Long runs of one byte, now and then broken by another.
          else if (k == Runs) b.bytes[i] = pick(0, 999) == 0 ? static_cast<std::uint8_t>(pick(0, 255)) : run_byte;
          // Mostly white with a few stroke patterns, as scanned text is.
          else b.bytes[i] = pick(0, 3) ? 0x00 : static_cast<std::uint8_t>(0x03u << (2 * pick(0, 3)) | (pick(0, 7) ? 0 : 0xF0));
        }
      }
      const Bytes file = encode(b, "");
      ASSERT_GE(file.size(), 21u);
      const Bytes want = reference_stream(b.bytes);
      ASSERT_EQ(le32(&file[11]), 6u + want.size());
      ASSERT_TRUE(Bytes(file.begin() + 21, file.end()) == want);
      DecodedPicture d = decode(file);
      EXPECT_TRUE(d.result.is_complete()) << d.result.detail;
      EXPECT_TRUE(d.bitmap.bytes == b.bytes);
    }
  }
}

TEST(VlzTest, CoderMatchesThePlainReferenceOnRealPictures) {
  // Pictures other programs made, and a page of the text the benchmarks
  // code, as the page holds them (white lit) and the other way round.
  std::vector<std::pair<std::string, Bitmap>> pictures;
  for (const char* fixture : {"formats/tiff/runs.pbm", "formats/libraries/nine.pbm", "formats/libraries/three.pbm",
                              "formats/rle/high.pbm", "formats/macpaint/source.pbm"})
    pictures.emplace_back(fixture, test::fax::read_pbm(fixture));
  Bitmap text = picture(1728 / 8, 1500);
  text.bytes = bench::text_page(1728, 1500, 777);
  pictures.emplace_back("a text page", text);
  for (auto& [name, b] : pictures) {
    for (const bool lit_white : {false, true}) {
      SCOPED_TRACE(name + (lit_white ? ", white lit" : ", black lit"));
      ASSERT_EQ(b.bytes.size(), std::size_t{b.width_bytes} * b.height);
      Bitmap page = b;
      if (lit_white)
        for (auto& byte : page.bytes) byte = static_cast<std::uint8_t>(~byte);
      const Bytes file = encode(page, "");
      const Bytes want = reference_stream(page.bytes);
      ASSERT_GE(file.size(), 21u);
      ASSERT_TRUE(Bytes(file.begin() + 21, file.end()) == want);
    }
  }
}

TEST(VlzTest, CoderMatchesThePlainReferenceOnLongRuns) {
  // The coder jumps over a run of clear or set bytes as far as the table
  // holds that run. Runs far longer than any row, runs split over rows of
  // every few bytes (the walk carries a run's code from row to row), and
  // runs during which the table fills and starts again.
  struct Case {
    const char* what;
    std::uint32_t width;
    std::size_t noise;  // noise bytes before each run, filling the table
    std::size_t run;
    bool run_crosses_clear;
  };
  const Case cases[] = {
      {"clear and set runs of 300000 bytes in rows of 3000", 3000, 0, 300000, false},
      {"runs of 20000 in rows of 7", 7, 0, 20000, false},
      {"runs of 5000 in rows of one byte", 1, 0, 5000, false},
      {"noise, then runs the table fills in", 1000, 3900, 40000, true},
      {"noise, then runs the table fills in, rows of 13", 13, 3850, 40000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes;
    std::uint32_t seed = 7;
    std::vector<std::pair<std::size_t, std::size_t>> runs;  // [begin, end)
    for (const std::uint8_t run_byte : {0x00, 0xFF, 0x00, 0xFF}) {
      for (std::size_t i = 0; i < c.noise; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<std::uint8_t>(seed >> 16));
      }
      runs.emplace_back(bytes.size(), bytes.size() + c.run);
      bytes.insert(bytes.end(), c.run, run_byte);
      bytes.push_back(0x5A);  // the run ends in the middle of a row
    }
    while (bytes.size() % c.width != 0) bytes.push_back(0x00);
    std::vector<std::size_t> clears;
    const Bytes want = reference_stream(bytes, &clears);
    if (c.run_crosses_clear) {
      // The case is only worth its name when a clear falls inside a run.
      const bool crosses = std::any_of(clears.begin(), clears.end(), [&](std::size_t at) {
        return std::any_of(runs.begin(), runs.end(), [at](auto r) { return at > r.first + 1 && at + 1 < r.second; });
      });
      ASSERT_TRUE(crosses);
    }
    Bitmap b = picture(c.width, static_cast<std::uint32_t>(bytes.size() / c.width));
    b.bytes = bytes;
    const Bytes file = encode(b, "");
    ASSERT_GE(file.size(), 21u);
    ASSERT_TRUE(Bytes(file.begin() + 21, file.end()) == want);
    DecodedPicture d = decode(file);
    EXPECT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_TRUE(d.bitmap.bytes == b.bytes);
  }
}

TEST(VlzTest, CopiedRowsAndRowsLentInPlaceGiveTheSameFile) {
  // The writer codes rows where a source lends them and copies them from
  // any other source (the page): the same file either way, across rows of
  // noise, runs and text.
  class CopiedRows final : public RowSource {
   public:
    explicit CopiedRows(const Bitmap& b) : m_rows(b) {}
    PictureSize size() const override { return m_rows.size(); }
    bool next_row(std::uint8_t* out) override { return m_rows.next_row(out); }

   private:
    BitmapRows m_rows;
  };
  Bitmap b = picture(217, 300);
  b.bytes = bench::text_page(217 * 8, 300, 5);
  std::uint32_t seed = 3;
  for (std::size_t i = 0; i < 217 * 40; ++i) {
    seed = seed * 1103515245u + 12345u;
    b.bytes[i] = static_cast<std::uint8_t>(seed >> 16);
  }
  ASSERT_TRUE(BitmapRows(b).rows_in_place());
  const Bytes lent = encode(b);
  auto writer = make_vlz_writer();
  MemorySink sink;
  CopiedRows rows(b);
  WriteContext context;
  context.file_name = "C:\\PICS\\TEST.VLZ";
  ASSERT_TRUE(writer->write_header(sink, b.size(), context).ok());
  ASSERT_TRUE(writer->write_body(sink, rows, context).ok());
  EXPECT_TRUE(sink.bytes() == lent);
  EXPECT_TRUE(decode(lent).bitmap.bytes == b.bytes);
}

TEST(VlzTest, NameBlockIsCutTo63Bytes) {
  Bitmap b = picture(1, 1);
  std::string name(100, 'N');
  Bytes file = encode(b, name);
  EXPECT_EQ(file[6], 63);
  EXPECT_EQ(file[7], 0);
  EXPECT_EQ(file[10 + 63], 0x12);
  EXPECT_TRUE(decode(file).result.is_complete());
}

TEST(VlzTest, FullTableSendsA12BitClearAndStartsAgainAt9Bits) {
  Bitmap b = picture(128, 64);
  fill_noise(b, 5);
  Bytes file = encode(b, "");
  Bytes stream(file.begin() + 21, file.end());
  CodeReader codes{stream};
  EXPECT_EQ(codes.take(9), 256u);
  // After a clear: 255 codes of 9 bits, 512 of 10, 1024 of 11, 2048 of 12;
  // none of them a clear or an end code.
  const struct {
    int width, count;
  } runs[] = {{9, 255}, {10, 512}, {11, 1024}, {12, 2048}};
  for (const auto& run : runs) {
    for (int i = 0; i < run.count; ++i) {
      unsigned code = codes.take(run.width);
      ASSERT_NE(code, 256u) << "width " << run.width << " code " << i;
      ASSERT_NE(code, 257u) << "width " << run.width << " code " << i;
    }
  }
  EXPECT_EQ(codes.take(12), 256u);
  EXPECT_LT(codes.take(9), 256u);  // a single byte, nine bits wide again
  DecodedPicture d = decode(file);
  EXPECT_TRUE(d.result.is_complete());
  EXPECT_TRUE(d.bitmap.bytes == b.bytes);
}

TEST(VlzTest, CodeOfTheEntryBeingDefined) {
  // 41, then 258 before 258 is known: it stands for 41 41.
  test::LzwCodeWriter w(8);
  for (unsigned c : {256u, 0x41u, 258u, 257u}) w.code(c);
  DecodedPicture d = decode(file_with_stream(3, 1, w.finish()));
  EXPECT_TRUE(d.result.is_complete());
  EXPECT_EQ(d.bitmap.bytes, (Bytes{0x41, 0x41, 0x41}));
  // The coder makes the same codes for the same bytes.
  Bitmap b = picture(3, 1);
  b.bytes = {0x41, 0x41, 0x41};
  Bytes file = encode(b, "A:");
  EXPECT_EQ(Bytes(file.begin() + 23, file.end()), w.bytes);
}

TEST(VlzTest, HeadersItRefuses) {
  test::LzwCodeWriter w(8);
  for (unsigned c : {256u, 1u, 257u}) w.code(c);
  Bytes stream = w.finish();
  struct Case {
    const char* what;
    Bytes file;
    bool refused;
  };
  Bytes bad_sign = file_with_stream(1, 1, stream);
  bad_sign[2] = 'Y';
  Bytes bad_block = file_with_stream(1, 1, stream);
  bad_block[12] = 0x13;
  Bytes short_name = file_with_stream(1, 1, stream);
  short_name[6] = 200;
  const Case cases[] = {
      {"a font file", file_with_stream(1, 1, stream, kVdxFontType), true},
      {"another type", file_with_stream(1, 1, stream, 0x11), true},
      {"newer version", file_with_stream(1, 1, stream, kVdxPictureType, 0x0202), true},
      {"version 0x0201", file_with_stream(1, 1, stream, kVdxPictureType, 0x0201), false},
      {"version with the top bit (negative)", file_with_stream(1, 1, stream, kVdxPictureType, 0x8000), false},
      {"wrong signature", bad_sign, true},
      {"not a picture block", bad_block, true},
      {"name block past the end", short_name, true},
      {"short picture block header", Bytes(bad_sign.begin(), bad_sign.begin() + 18), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DecodedPicture d = decode(c.file);
    EXPECT_EQ(d.result.refused_header(), c.refused) << d.result.detail;
  }
}

TEST(VlzTest, SharedHeaderGivesTypeAndLength) {
  const Bytes font = {'V', 'D', 'X', 0x00, 0x01, 0x20, 0x01, 0x0E, 0, 0};
  auto h = parse_vdx_header(font);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->type, kVdxFontType);
  EXPECT_EQ(h->length, 3585);
  EXPECT_EQ(h->version, 0x0100);
  EXPECT_FALSE(parse_vdx_header(Bytes(font.begin(), font.begin() + 9)).has_value());
}

TEST(VlzTest, TruncatedStreamKeepsWhatWasDecoded) {
  Bitmap b = picture(64, 40);
  for (std::uint32_t y = 0; y < b.height; ++y)
    for (std::uint32_t x = 0; x < b.width_bytes; ++x) b.line(y)[x] = static_cast<std::uint8_t>(x * y + (x >> 2));
  Bytes file = encode(b);
  ASSERT_GT(file.size(), 200u);
  Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 6 / 10));
  DecodedPicture d = decode(cut);
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  ASSERT_GT(d.bitmap.height, 1u);
  ASSERT_LT(d.bitmap.height, b.height);
  // Every whole line but the last one touched is the picture's.
  std::size_t whole = std::size_t{d.bitmap.height - 1} * b.width_bytes;
  EXPECT_TRUE(std::equal(d.bitmap.bytes.begin(), d.bitmap.bytes.begin() + static_cast<std::ptrdiff_t>(whole),
                         b.bytes.begin()));
}

TEST(VlzTest, FullTableWithoutClearGoesOnWithoutNewEntries) {
  // Single bytes until the table is full and well beyond, with no clear
  // code; the last code is the last entry made (4095), which must still
  // stand for its two bytes.
  test::LzwCodeWriter w(8);
  w.code(256);
  Bytes want;
  const unsigned count = 3838 + 1 + 300;  // 3838 entries fill the table
  for (unsigned i = 0; i < count; ++i) {
    unsigned c = (i * 7 + i / 13) & 0xFF;
    w.code(c);
    want.push_back(static_cast<std::uint8_t>(c));
  }
  ASSERT_EQ(w.next, 4096u);
  ASSERT_EQ(w.width, 12);
  // Entry 4095 was made from the 3838th and 3839th codes.
  w.code(4095);
  want.push_back(want[3837]);
  want.push_back(want[3838]);
  w.code(257);
  DecodedPicture d = decode(file_with_stream(static_cast<std::uint16_t>(want.size()), 1, w.finish()));
  EXPECT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(d.bitmap.bytes, want);
}

TEST(VlzTest, CodeBeyondTheTableEndsEarly) {
  test::LzwCodeWriter w(8);
  for (unsigned c : {256u, 0x10u, 0x20u}) w.code(c);
  w.code(300);  // the next free code is 259
  w.code(0x30);
  w.code(257);
  DecodedPicture d = decode(file_with_stream(8, 1, w.finish()));
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  ASSERT_EQ(d.bitmap.height, 1u);
  EXPECT_EQ(d.bitmap.bytes, (Bytes{0x10, 0x20, 0, 0, 0, 0, 0, 0}));
}

TEST(VlzTest, StringCodeRightAfterClearEndsEarly) {
  test::LzwCodeWriter w(8);
  w.code(256);
  w.code(0x41);
  w.code(256);
  w.code(258);  // no previous string to build on
  w.code(257);
  DecodedPicture d = decode(file_with_stream(4, 1, w.finish()));
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(d.bitmap.line(0)[0], 0x41);
}

TEST(VlzTest, HugeDeclaredSizeOverATinyBody) {
  test::LzwCodeWriter w(8);
  for (unsigned c : {256u, 1u, 2u, 258u, 257u}) w.code(c);
  DecodedPicture d = decode(file_with_stream(65535, 65535, w.finish()));
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(d.bitmap.height, 1u);
  EXPECT_EQ(d.bitmap.bytes.size(), 65535u);
  EXPECT_EQ(Bytes(d.bitmap.bytes.begin(), d.bitmap.bytes.begin() + 5), (Bytes{1, 2, 1, 2, 0}));
}

TEST(VlzTest, EmptyPictureWritesClearAndEnd) {
  Bitmap b = picture(10, 0);
  Bytes file = encode(b, "");
  ASSERT_EQ(file.size(), 21u + 3u);  // two 9-bit codes
  Bytes stream(file.begin() + 21, file.end());
  CodeReader codes{stream};
  EXPECT_EQ(codes.take(9), 256u);
  EXPECT_EQ(codes.take(9), 257u);
  EXPECT_EQ(le32(&file[11]), 6u + 3u);
  DecodedPicture d = decode(file);
  EXPECT_TRUE(d.result.is_complete());
  EXPECT_EQ(d.bitmap.height, 0u);
}

}  // namespace
}  // namespace veldra::formats
