#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "fax_coding.h"
#include "formats/families/tiff.h"

namespace veldra::formats {
namespace {

using test::read_fixture;
using test::fax::BitWriter;
using test::fax::decode;
using test::fax::first_difference;
using test::fax::lit_white;
using test::fax::read_pbm;

// ---------------------------------------------------------------- files of other programs

struct FileCase {
  const char* file;
  const char* source;  // the PBM it was written from
  bool lit_black;      // the file's photometric was turned round: black pels are lit
};

TEST(TiffTest, FilesOfOtherProgramsGiveTheirSourcePicture) {
  const std::vector<FileCase> cases = {
      // ImageMagick: both byte orders, PackBits in strips of 8 rows, the
      // first of two pages (NewSubfileType is the first tag of each directory).
      {"im_none_lsb.tif", "small.pbm", false},
      {"im_none_msb.tif", "small.pbm", false},
      {"im_packbits_strips.tif", "small.pbm", false},
      {"im_two_pages.tif", "small.pbm", false},
      {"im_fax.tif", "wide.pbm", false},  // Group 3, one-dimensional, EOLs padded
      // libtiff's tiffcp: fill order 2, PackBits in strips of 5, Group 3
      // big-endian, Group 3 with fill bits in strips of 8.
      {"tiffcp_fill2.tif", "small.pbm", false},
      {"tiffcp_packbits.tif", "small.pbm", false},
      {"tiffcp_g3.tif", "wide.pbm", false},
      {"tiffcp_g3_fill_strips.tif", "wide.pbm", false},
      // netpbm's pamtotiff: min-is-black PackBits, min-is-white plain rows,
      // Group 3 with fill order 2.
      {"pam_minisblack_packbits.tif", "small.pbm", false},
      {"pam_miniswhite_none.tif", "small.pbm", false},
      {"pam_g3_lsb2msb.tif", "pam_g3_lsb2msb.pbm", false},  // as libtiff reads it
      // pbmtog3's raw Group 3 wrapped by fax2tiff (fill order 2, no EOL padding).
      {"fax2tiff_g3.tif", "fax2tiff_g3.pbm", false},  // as libtiff reads it: 38 lines
      // libtiff through Pillow: CCITT RLE (compression 2) and Group 3, min-is-black;
      // the runs picture holds every makeup code of both colours.
      {"pil_ccitt_rle.tif", "wide.pbm", false},
      {"pil_ccitt_rle_runs.tif", "runs.pbm", false},
      {"pil_g3_runs.tif", "runs.pbm", false},
      // tiffset turned a min-is-black file's photometric to min-is-white.
      {"tiffset_photometric0.tif", "small.pbm", true},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string dir = "formats/tiff/";
    Bitmap source = read_pbm(dir + c.source);
    Bitmap want = lit_white(source);
    if (c.lit_black) want = lit_white(want);  // inverted twice: the PBM, pad bits clear
    DecodedPicture got = decode(FormatId::Tiff, read_fixture(dir + c.file));
    ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
    EXPECT_EQ(got.info.size.width_pels, source.width_pels);
    EXPECT_EQ(got.info.size.height, source.height);
    EXPECT_EQ(first_difference(got.bitmap, want), "");
  }
}

TEST(TiffTest, TwoDimensionalCodingsAreRefused) {
  for (const char* file : {"im_group4.tif", "tiffcp_g4.tif", "tiffcp_g3_2d.tif"}) {
    DecodedPicture got = decode(FormatId::Tiff, read_fixture(std::string("formats/tiff/") + file));
    EXPECT_TRUE(got.result.refused_header()) << file;
  }
}

// ---------------------------------------------------------------- files made here

constexpr std::uint16_t kShort = 3, kLong = 4, kAscii = 2;

// A TIFF file put together entry by entry: header, data blocks, then the
// directory at the end.
class TiffFile {
 public:
  explicit TiffFile(bool big = false) : m_big(big) { m_bytes.resize(8); }
  std::uint32_t data(const std::vector<std::uint8_t>& bytes) {
    auto at = static_cast<std::uint32_t>(m_bytes.size());
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return at;
  }
  std::vector<std::uint8_t> u16s(const std::vector<std::uint32_t>& v) const {
    std::vector<std::uint8_t> b;
    for (std::uint32_t x : v) put(b, x, 2);
    return b;
  }
  std::vector<std::uint8_t> u32s(const std::vector<std::uint32_t>& v) const {
    std::vector<std::uint8_t> b;
    for (std::uint32_t x : v) put(b, x, 4);
    return b;
  }
  // An entry whose value field holds `field` (numbers packed by type).
  TiffFile& entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint32_t> field) {
    std::array<std::uint8_t, 4> f{};
    // SHORTs are packed into the field only when they fit there; otherwise
    // it holds an offset.
    std::vector<std::uint8_t> packed = type == kShort && count <= 2 ? u16s(field) : u32s(field);
    std::copy_n(packed.begin(), std::min<std::size_t>(4, packed.size()), f.begin());
    m_entries.push_back({tag, type, count, f});
    return *this;
  }
  TiffFile& value(std::uint16_t tag, std::uint32_t v, std::uint16_t type = kShort) { return entry(tag, type, 1, {v}); }
  std::vector<std::uint8_t> bytes() const {
    std::vector<std::uint8_t> out = m_bytes;
    out[0] = out[1] = m_big ? 'M' : 'I';
    std::vector<std::uint8_t> head;
    put(head, 42, 2);
    put(head, static_cast<std::uint32_t>(out.size()), 4);
    std::copy(head.begin(), head.end(), out.begin() + 2);
    put(out, static_cast<std::uint32_t>(m_entries.size()), 2);
    for (const Entry& e : m_entries) {
      put(out, e.tag, 2);
      put(out, e.type, 2);
      put(out, e.count, 4);
      out.insert(out.end(), e.field.begin(), e.field.end());
    }
    put(out, 0, 4);
    return out;
  }

 private:
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count;
    std::array<std::uint8_t, 4> field;
  };
  void put(std::vector<std::uint8_t>& b, std::uint32_t v, int n) const {
    for (int i = 0; i < n; ++i) {
      int shift = m_big ? 8 * (n - 1 - i) : 8 * i;
      b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
  }
  bool m_big;
  std::vector<std::uint8_t> m_bytes;
  std::vector<Entry> m_entries;
};

// 16 x 6 rows of distinct bytes, stored min-is-black (1 = white = lit).
std::vector<std::uint8_t> rows16x6() {
  std::vector<std::uint8_t> v;
  for (int i = 0; i < 12; ++i) v.push_back(static_cast<std::uint8_t>(0x11 * i + 3));
  return v;
}

TEST(TiffTest, ShortStripTablesUnknownTagsAndNewSubfileTypeFirst) {
  const std::vector<std::uint8_t> rows = rows16x6();
  for (bool big : {false, true}) {
    for (int layout = 0; layout < 2; ++layout) {
      SCOPED_TRACE(std::to_string(big) + " layout " + std::to_string(layout));
      TiffFile f(big);
      // Strips of 2 rows, stored back to front with a gap between them.
      std::uint32_t s2 = f.data({rows.begin() + 8, rows.end()});
      f.data({0xEE, 0xEE});
      std::uint32_t s1 = f.data({rows.begin() + 4, rows.begin() + 8});
      std::uint32_t s0 = f.data({rows.begin(), rows.begin() + 4});
      f.value(254, 0, kLong).value(256, 16).value(257, 6).value(259, 1).value(262, 1);
      f.entry(305, kAscii, 20, {0});  // Software: a tag the reader does not use
      if (layout == 0) {
        // Three SHORT offsets and counts: arrays elsewhere in the file.
        std::uint32_t offsets = f.data(f.u16s({s0, s1, s2}));
        std::uint32_t counts = f.data(f.u16s({4, 4, 4}));
        f.value(278, 2).entry(273, kShort, 3, {offsets}).entry(279, kShort, 3, {counts});
      } else {
        // Two SHORT offsets held in the entry itself (strips of 3 rows).
        std::vector<std::uint8_t> a(rows.begin(), rows.begin() + 6), b(rows.begin() + 6, rows.end());
        std::uint32_t o0 = f.data(a), o1 = f.data(b);
        f.value(278, 3).entry(273, kShort, 2, {o0, o1}).entry(279, kShort, 2, {6, 6});
      }
      f.entry(700, 1, 4, {0});  // XMP-like tag after the strips
      DecodedPicture got = decode(FormatId::Tiff, f.bytes());
      ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
      EXPECT_EQ(got.bitmap.bytes, rows);
    }
  }
}

TEST(TiffTest, PhotometricGivesOnePolarityForEveryCoding) {
  // One picture, min-is-white, stored plain, as PackBits (with a 0x80 no-op
  // and a run crossing the row end) and as CCITT RLE: the same page.
  const std::vector<std::uint8_t> stored = {0x0F, 0xFF, 0x00, 0x00};  // 16 x 2, 1 = black
  const std::vector<std::uint8_t> page = {0xF0, 0x00, 0xFF, 0xFF};    // white lit
  BitWriter rle;
  test::fax::put_line(rle, {4, 12});
  rle.align();
  test::fax::put_line(rle, {16});
  rle.align();
  const std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> codings = {
      {1, stored},
      {32773, {0x80, 0x01, 0x0F, 0xFF, 0xFF, 0x00, 0x80}},  // literal 2, no-op, repeat 0x00 twice
      {2, rle.bytes()},
  };
  for (const auto& [compression, body] : codings) {
    TiffFile f;
    std::uint32_t at = f.data(body);
    f.value(256, 16).value(257, 2).value(259, compression).value(262, 0).value(273, at, kLong);
    DecodedPicture got = decode(FormatId::Tiff, f.bytes());
    ASSERT_TRUE(got.result.is_complete()) << compression << ": " << got.result.detail;
    EXPECT_EQ(got.bitmap.bytes, page) << compression;
  }
}

TEST(TiffTest, PackBitsRunsPastTheRowAreDropped) {
  // 8 x 3: a repeat of 3 bytes for a 1-byte row, a literal of 2 for the
  // next, then a plain literal.
  TiffFile f;
  std::uint32_t at = f.data({0xFE, 0x0F, 0x01, 0x33, 0x44, 0x00, 0x55});
  f.value(256, 8).value(257, 3).value(259, 32773).value(262, 1).value(273, at, kLong);
  DecodedPicture got = decode(FormatId::Tiff, f.bytes());
  ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
  EXPECT_EQ(got.bitmap.bytes, (std::vector<std::uint8_t>{0x0F, 0x33, 0x55}));
}

TEST(TiffTest, RandomPackBitsAgreesWithTheRuleByteForByte) {
  // Rows coded with every kind of packet (literals, repeats, no-ops, and
  // packets that run past the row's end), long enough that the reader
  // takes most packets straight from its input window and the last ones
  // one byte at a time near the end of the data.
  std::mt19937 random(13);
  for (int round = 0; round < 12; ++round) {
    const std::uint32_t width_bytes = 1 + random() % 400;
    const std::uint32_t height = 1 + random() % 120;
    const bool min_is_white = round % 2 == 0;
    std::vector<std::uint8_t> body, expected;
    for (std::uint32_t y = 0; y < height; ++y) {
      std::uint32_t done = 0;
      while (done < width_bytes) {
        const int kind = static_cast<int>(random() % 8);
        if (kind == 0) {
          body.push_back(0x80);  // no-op
          continue;
        }
        const std::uint32_t count = 1 + random() % 128;
        const std::uint32_t kept = std::min(count, width_bytes - done);
        if (kind < 4) {
          body.push_back(static_cast<std::uint8_t>(count - 1));
          for (std::uint32_t i = 0; i < count; ++i) {
            const auto b = static_cast<std::uint8_t>(random());
            body.push_back(b);
            if (i < kept) expected.push_back(b);
          }
        } else {
          const std::uint32_t repeat = std::max<std::uint32_t>(count, 2);
          const auto b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : (random() % 2 ? 0xFF : 0x00));
          body.push_back(static_cast<std::uint8_t>(257 - repeat));
          body.push_back(b);
          expected.insert(expected.end(), std::min(repeat, width_bytes - done), b);
          done += std::min(repeat, width_bytes - done);
          continue;
        }
        done += kept;
      }
    }
    // Min-is-white stores black as 1; the page lights white.
    if (min_is_white)
      for (auto& b : expected) b = static_cast<std::uint8_t>(~b);
    TiffFile f;
    std::uint32_t at = f.data(body);
    f.value(256, width_bytes * 8).value(257, height).value(259, 32773).value(262, min_is_white ? 0 : 1);
    f.value(273, at, kLong);
    DecodedPicture got = decode(FormatId::Tiff, f.bytes());
    ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
    ASSERT_EQ(got.bitmap.bytes, expected) << "round " << round;
  }
}

// A source that hands out its bytes only by reading, as a file on disk
// does: the plain rows then come through the source's reads.
class StreamOnlySource final : public ByteSource {
 public:
  explicit StreamOnlySource(const std::vector<std::uint8_t>& bytes) : m_memory(bytes) {}
  std::size_t read(std::uint8_t* out, std::size_t n) override { return m_memory.read(out, n); }
  bool seek(std::uint64_t offset) override { return m_memory.seek(offset); }
  std::uint64_t position() const override { return m_memory.position(); }
  std::optional<std::uint64_t> size() const override { return m_memory.size(); }

 private:
  MemorySource m_memory;
};

struct PlainRead {
  ReadResult result;
  Bitmap bitmap;
  int steps = 0;
};

PlainRead read_counting_steps(ByteSource& source) {
  auto reader = make_tiff_reader();
  BitmapSink sink;
  FixedAnswers answers;
  PlainRead out;
  ReadContext context{source, sink, answers};
  context.progress = [&out] { ++out.steps; };
  HeaderInfo info;
  out.result = run_reader(*reader, 8, context, info);
  out.bitmap = sink.take(false);
  return out;
}

std::uint8_t reversed_bits(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

TEST(TiffTest, RandomPlainRowsAgreeWithTheRuleFromMemoryAndFromAStream) {
  // Uncompressed rows in strips at scattered offsets, either polarity, odd
  // widths, and a last strip that the end of the file may cut short. The
  // rows are copied from the file held in memory, read from a source that
  // only reads, and (bits reversed, fill order 2) decoded through the bit
  // window the coded rows use: all three agree with the plain rule, and the
  // busy indicator steps as often every way.
  std::mt19937 random(2211);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::uint32_t width = 1 + random() % 900;
    const std::uint32_t width_bytes = (width + 7) / 8;
    const std::uint32_t height = 1 + random() % 300;
    const std::uint32_t rows_per_strip = random() % 3 == 0 ? 0 : 1 + random() % height;
    const std::uint32_t strips = rows_per_strip ? (height + rows_per_strip - 1) / rows_per_strip : 1;
    const bool min_is_white = random() % 2 == 0;
    const bool cut_short = random() % 3 == 0;
    std::vector<std::uint8_t> stored;  // every strip's rows, one after the other
    for (std::size_t i = 0; i < std::size_t{width_bytes} * height; ++i) stored.push_back(static_cast<std::uint8_t>(random()));
    std::vector<std::size_t> gaps;
    for (std::uint32_t k = 0; k < strips; ++k) gaps.push_back(random() % 40);

    int steps_as_stored = -1;
    for (const bool reversed : {false, true}) {
      TiffFile f;
      std::vector<std::uint32_t> offsets;
      std::uint32_t y = 0;
      for (std::uint32_t k = 0; k < strips; ++k) {
        f.data(std::vector<std::uint8_t>(gaps[k], 0x5A));
        const std::uint32_t rows = k + 1 == strips ? height - y : std::min(rows_per_strip, height - y);
        std::vector<std::uint8_t> strip(stored.begin() + std::size_t{y} * width_bytes,
                                        stored.begin() + std::size_t{y + rows} * width_bytes);
        if (reversed)
          for (auto& b : strip) b = reversed_bits(b);
        // A strip cut short loses its end to the end of the data (here the
        // directory follows, whose bytes then stand for the rows).
        if (cut_short && k + 1 == strips) strip.resize(strip.size() / 2);
        offsets.push_back(f.data(strip));
        y += rows;
      }
      const std::uint32_t table = f.data(f.u32s(offsets));
      f.value(256, width).value(257, height).value(259, 1).value(262, min_is_white ? 0 : 1);
      f.value(266, reversed ? 2 : 1);
      if (rows_per_strip) f.value(278, rows_per_strip);
      if (strips == 1) {
        f.value(273, offsets[0], kLong);
      } else {
        f.entry(273, kLong, strips, {table});
      }
      const std::vector<std::uint8_t> file = f.bytes();

      // The rule: whole rows from each strip's offset on, white lit, the
      // bits past the width clear; the first row the file cannot hold ends
      // the picture.
      std::vector<std::uint8_t> expected;
      const std::uint8_t pad = static_cast<std::uint8_t>(0xFF00u >> (((width - 1) & 7) + 1));
      std::uint32_t rows_read = 0;
      bool ended = false;
      for (std::uint32_t k = 0; k < strips && !ended; ++k) {
        const std::uint32_t rows = k + 1 == strips ? height - rows_read : std::min(rows_per_strip, height - rows_read);
        for (std::uint32_t r = 0; r < rows && !ended; ++r) {
          const std::size_t at = offsets[k] + std::size_t{r} * width_bytes;
          ended = at + width_bytes > file.size();
          for (std::uint32_t i = 0; i < width_bytes && !ended; ++i) {
            std::uint8_t b = file[at + i];
            if (reversed) b = reversed_bits(b);
            if (min_is_white) b = static_cast<std::uint8_t>(~b);
            expected.push_back(i + 1 == width_bytes ? static_cast<std::uint8_t>(b & pad) : b);
          }
          if (!ended) ++rows_read;
        }
      }

      MemorySource memory(file);
      StreamOnlySource stream(file);
      const PlainRead from_memory = read_counting_steps(memory);
      const PlainRead from_stream = read_counting_steps(stream);
      for (const PlainRead* got : {&from_memory, &from_stream}) {
        SCOPED_TRACE(got == &from_memory ? "from memory" : "from a stream");
        EXPECT_EQ(got->result.status, rows_read == height ? ReadStatus::Complete : ReadStatus::EndedEarly)
            << got->result.detail;
        ASSERT_EQ(got->bitmap.bytes, expected);
      }
      EXPECT_EQ(from_memory.steps, from_stream.steps);
      EXPECT_GT(from_memory.steps, 0);
      if (!reversed) steps_as_stored = from_memory.steps;
      else EXPECT_EQ(from_memory.steps, steps_as_stored);
    }
  }
}

TEST(TiffTest, ByteOrderIsTakenAfreshForEveryFile) {
  auto reader = make_tiff_reader();
  for (const char* file : {"im_none_msb.tif", "im_none_lsb.tif", "im_none_msb.tif"}) {
    DecodedPicture got = decode(FormatId::Tiff, read_fixture(std::string("formats/tiff/") + file), reader.get());
    ASSERT_TRUE(got.result.is_complete()) << file;
    EXPECT_EQ(first_difference(got.bitmap, lit_white(read_pbm("formats/tiff/small.pbm"))), "") << file;
  }
}

TEST(TiffTest, CompressionTwoReadsByteAlignedLinesAndStopsAtAnEndOfLineCode) {
  // 12 x 3: line 2 ends mid-byte; after line 2 an end-of-line code stands
  // where line 3 should start: the picture ends there.
  BitWriter w;
  test::fax::put_line(w, {12});
  w.align();
  test::fax::put_line(w, {0, 3, 9});
  w.align();
  w.bits(test::fax::kEol);
  test::fax::put_line(w, {12});
  TiffFile f;
  std::uint32_t at = f.data(w.bytes());
  f.value(256, 12).value(257, 3).value(259, 2).value(273, at, kLong);
  DecodedPicture got = decode(FormatId::Tiff, f.bytes());
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(got.bitmap.bytes, (std::vector<std::uint8_t>{0xFF, 0xF0, 0x1F, 0xF0}));
}

TEST(TiffTest, GroupThreeLinesBetweenEndOfLineCodesEndAtTheReturnToControl) {
  // Fill bits and end-of-line codes before every line; a line cut short by
  // an end-of-line code ends white; six codes end the page (the file
  // claims 5 lines, the stream holds 3).
  BitWriter w;
  w.bits(test::fax::kEol);
  test::fax::put_line(w, {2, 6});
  w.bits("0000");
  w.bits(test::fax::kEol);
  test::fax::put_line(w, {0, 3});  // then the next code is an end-of-line
  w.bits(test::fax::kEol);
  test::fax::put_line(w, {8});
  for (int i = 0; i < 6; ++i) w.bits(test::fax::kEol);
  TiffFile f;
  std::uint32_t at = f.data(w.bytes());
  f.value(256, 8).value(257, 5).value(259, 3).value(292, 4, kLong).value(273, at, kLong);
  DecodedPicture got = decode(FormatId::Tiff, f.bytes());
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(got.bitmap.bytes, (std::vector<std::uint8_t>{0xC0, 0x1F, 0xFF}));
}

TEST(TiffTest, CodedRowsLongerThanTheInputWindow) {
  // 65535 pels of alternating single-pel runs: about 37 KB of codes a row.
  const std::uint32_t width = 65535;
  std::vector<int> runs(width, 1);
  BitWriter w;
  for (int i = 0; i < 2; ++i) {
    test::fax::put_line(w, runs);
    w.align();
  }
  TiffFile f;
  std::uint32_t at = f.data(w.bytes());
  f.value(256, width).value(257, 2).value(259, 2).value(273, at, kLong);
  DecodedPicture got = decode(FormatId::Tiff, f.bytes());
  ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t i = 0; i + 1 < got.bitmap.width_bytes; ++i) ASSERT_EQ(got.bitmap.line(y)[i], 0xAA);
    EXPECT_EQ(got.bitmap.line(y)[got.bitmap.width_bytes - 1], 0xAA);  // pel 65534 white, the pad clear
  }
}

// ---------------------------------------------------------------- hostile files

TEST(TiffTest, StripTablesThatLie) {
  const std::vector<std::uint8_t> rows = rows16x6();
  struct Case {
    const char* what;
    std::function<void(TiffFile&, std::uint32_t)> strips;  // given the offset of the rows
    ReadStatus status;
    std::size_t lines;
  };
  const std::vector<Case> cases = {
      {"byte counts too small",
       [](TiffFile& f, std::uint32_t at) { f.value(273, at, kLong).value(279, 1, kLong); }, ReadStatus::Complete, 6},
      {"one offset for three strips of 2",
       [](TiffFile& f, std::uint32_t at) { f.value(278, 2).value(273, at, kLong); }, ReadStatus::Complete, 6},
      {"rows per strip 0", [](TiffFile& f, std::uint32_t at) { f.value(278, 0).value(273, at, kLong); },
       ReadStatus::Complete, 6},
      {"offset past the end", [](TiffFile& f, std::uint32_t) { f.value(273, 100000, kLong); }, ReadStatus::EndedEarly,
       0},
      {"second strip past the end",
       [](TiffFile& f, std::uint32_t at) {
         std::uint32_t table = f.data(f.u32s({at, 100000, at}));
         f.value(278, 2).entry(273, kLong, 3, {table});
       },
       ReadStatus::EndedEarly, 2},
      {"offset array past the end",
       [](TiffFile& f, std::uint32_t) { f.value(278, 2).entry(273, kLong, 3, {100000}); }, ReadStatus::HeaderRefused,
       0},
      // Only as many entries as the picture has strips are read: six, which
      // here are picture bytes, offsets far past the end.
      {"offset array of four billion entries",
       [](TiffFile& f, std::uint32_t at) { f.value(278, 1).entry(273, kLong, 0xFFFFFFFF, {at}); },
       ReadStatus::EndedEarly, 0},
      {"no strip offsets", [](TiffFile&, std::uint32_t) {}, ReadStatus::HeaderRefused, 0},
  };
  for (const Case& c : cases) {
    TiffFile f;
    std::uint32_t at = f.data(rows);
    f.value(256, 16).value(257, 6).value(259, 1).value(262, 1);
    c.strips(f, at);
    DecodedPicture got = decode(FormatId::Tiff, f.bytes());
    EXPECT_EQ(got.result.status, c.status) << c.what;
    EXPECT_EQ(got.bitmap.height, c.lines) << c.what;
    if (c.lines) {
      EXPECT_EQ(std::vector<std::uint8_t>(rows.begin(), rows.begin() + 2 * c.lines), got.bitmap.bytes) << c.what;
    }
  }
}

TEST(TiffTest, SizesThatLie) {
  struct Case {
    const char* what;
    std::uint32_t width, height, compression;
    std::vector<std::uint8_t> body;
    ReadStatus status;
    std::size_t max_bytes;  // what the picture may hold at most
  };
  BitWriter overrun;  // an 8-pel line given as white 2560 + 100 and black 5000
  test::fax::put_line(overrun, {2660, 5000});
  overrun.align();
  const std::vector<Case> cases = {
      {"zero width", 0, 10, 1, {1, 2, 3}, ReadStatus::Complete, 0},
      {"zero height", 16, 0, 1, {1, 2, 3}, ReadStatus::Complete, 0},
      {"huge picture, tiny body", 65535, 65535, 1, std::vector<std::uint8_t>(100, 0xFF), ReadStatus::EndedEarly, 8192},
      {"huge fax picture, tiny body", 65535, 65535, 2, std::vector<std::uint8_t>(100, 0), ReadStatus::EndedEarly, 0},
      {"runs past the line", 8, 1, 2, overrun.bytes(), ReadStatus::Complete, 1},
  };
  for (const Case& c : cases) {
    TiffFile f;
    std::uint32_t at = f.data(c.body);
    f.value(256, c.width, kLong).value(257, c.height, kLong).value(259, c.compression).value(262, 1);
    f.value(273, at, kLong);
    DecodedPicture got = decode(FormatId::Tiff, f.bytes());
    EXPECT_EQ(got.result.status, c.status) << c.what << ": " << got.result.detail;
    EXPECT_LE(got.bitmap.bytes.size(), c.max_bytes) << c.what;
  }
  // The clipped line: all white.
  TiffFile f;
  std::uint32_t at = f.data(overrun.bytes());
  f.value(256, 8).value(257, 1).value(259, 2).value(273, at, kLong);
  EXPECT_EQ(decode(FormatId::Tiff, f.bytes()).bitmap.bytes, (std::vector<std::uint8_t>{0xFF}));

  // Wider than a page line can be, or no compression tag: refused.
  TiffFile wide;
  wide.value(256, 70000, kLong).value(257, 1).value(259, 1).value(273, 8, kLong);
  EXPECT_TRUE(decode(FormatId::Tiff, wide.bytes()).result.refused_header());
  TiffFile bare;
  bare.value(256, 8).value(257, 1).value(273, 8, kLong);
  EXPECT_TRUE(decode(FormatId::Tiff, bare.bytes()).result.refused_header());
}

TEST(TiffTest, BrokenHeadersAreRefused) {
  std::vector<std::uint8_t> good = read_fixture("formats/tiff/im_none_lsb.tif");
  std::vector<std::vector<std::uint8_t>> bad = {
      {'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0},
      {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0},
      {'I', 'I', 42, 0, 0xFF, 0xFF, 0, 0, 0, 0},  // directory past the end
  };
  // The directory cut off after two entries: no compression tag is read.
  std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(le32(good.data() + 4) + 2 + 24));
  bad.push_back(cut);
  for (const auto& b : bad) EXPECT_TRUE(decode(FormatId::Tiff, b).result.refused_header());
}

// ---------------------------------------------------------------- WIPS

TEST(WipsTest, PlainRowsAndLineRecordsGiveTheSourcePicture) {
  const Bitmap want = lit_white(read_pbm("formats/tiff/wips_source.pbm"));
  for (const char* name : {"formats/tiff/wips_plain.img", "formats/tiff/wips_records.img"}) {
    DecodedPicture got = decode(FormatId::Wips, read_fixture(name));
    ASSERT_TRUE(got.result.is_complete()) << name << ": " << got.result.detail;
    EXPECT_EQ(got.info.size.width_bytes, 7u);
    EXPECT_EQ(got.info.size.width_pels, 56u);
    EXPECT_EQ(first_difference(got.bitmap, want), "") << name;
  }
}

std::vector<std::uint8_t> wips_file(std::uint16_t width_bytes, std::uint16_t height,
                                    const std::vector<std::vector<std::uint8_t>>& lines) {
  std::vector<std::uint8_t> f(512, 0);
  f[6] = static_cast<std::uint8_t>(height);
  f[7] = static_cast<std::uint8_t>(height >> 8);
  f[8] = static_cast<std::uint8_t>(width_bytes);
  f[9] = static_cast<std::uint8_t>(width_bytes >> 8);
  f[10] = 1;
  for (std::vector<std::uint8_t> line : lines) {
    if (line.size() % 2) line.push_back(0);
    for (std::size_t i = 0; i + 1 < line.size(); i += 2) std::swap(line[i], line[i + 1]);
    std::size_t n = line.size() + 2;
    f.push_back(static_cast<std::uint8_t>(n));
    f.push_back(static_cast<std::uint8_t>(n >> 8));
    f.insert(f.end(), line.begin(), line.end());
  }
  return f;
}

TEST(WipsTest, LongRecordsAndBadLines) {
  // Records of about 30 KB: 8000-byte lines of single-pel runs.
  std::vector<int> runs(64000, 1);
  BitWriter a;
  test::fax::put_line(a, runs);
  BitWriter b;
  test::fax::put_line(b, {64000});
  ASSERT_GT(a.bytes().size(), 8190u);
  DecodedPicture got = decode(FormatId::Wips, wips_file(8000, 2, {a.bytes(), b.bytes()}));
  ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
  for (std::uint32_t i = 0; i < 8000; ++i) {
    ASSERT_EQ(got.bitmap.line(0)[i], 0xAA);
    ASSERT_EQ(got.bitmap.line(1)[i], 0xFF);
  }

  // A line with a bad code: the whole bytes it decoded reach the page (the
  // rest of that line stays blank), then the picture ends.
  BitWriter good, bad;
  test::fax::put_line(good, {16});
  bad.bits("10011");  // white 8
  bad.bits("010");    // black 1
  bad.bits("0000000000000000");
  got = decode(FormatId::Wips, wips_file(2, 3, {good.bytes(), bad.bytes(), good.bytes()}));
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(got.bitmap.bytes, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0x00}));
}

TEST(WipsTest, AZeroHeaderButForTheSizeIsPlainRows) {
  std::vector<std::uint8_t> f(512, 0);
  f[6] = 2;
  f[8] = 1;
  f.push_back(0x12);
  f.push_back(0x34);
  DecodedPicture got = decode(FormatId::Wips, f);
  ASSERT_TRUE(got.result.is_complete());
  EXPECT_EQ(got.bitmap.bytes, (std::vector<std::uint8_t>{0x12, 0x34}));
}

}  // namespace
}  // namespace veldra::formats
