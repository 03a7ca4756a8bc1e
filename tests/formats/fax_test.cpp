#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fax_coding.h"
#include "formats/codecs/modified_huffman.h"
#include "formats/families/isf.h"

namespace veldra::formats {
namespace {

using test::read_fixture;
using test::fax::BitWriter;
using test::fax::ReferenceDecoder;
using test::fax::decode;
using test::fax::first_difference;
using test::fax::lit_white;
using test::fax::read_pbm;

std::vector<bool> row_pels(const std::uint8_t* row, std::uint32_t width) {
  std::vector<bool> v(width);
  for (std::uint32_t x = 0; x < width; ++x) v[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
  return v;
}

// Random runs adding up to `width`, white first; short runs mostly, with
// long ones (past 2560 too) now and then.
std::vector<int> random_runs(std::mt19937& rng, int width) {
  std::vector<int> runs;
  int left = width;
  bool first = true;
  while (left > 0) {
    int pick = static_cast<int>(rng() % 100);
    int r = pick < 60 ? static_cast<int>(rng() % 64) : pick < 95 ? static_cast<int>(rng() % 1800) : static_cast<int>(rng() % 6000);
    if (first && rng() % 4 == 0) r = 0;  // a line may start black
    r = std::min(r, left);
    if (r == 0 && !first) r = 1;
    runs.push_back(r);
    left -= r;
    first = false;
  }
  return runs;
}

TEST(FaxTest, AlignedLineDecoderMatchesTheBitByBitDecoderOnRandomLines) {
  std::mt19937 rng(1234);
  for (int trial = 0; trial < 60; ++trial) {
    const int width = 1 + static_cast<int>(rng() % 5000);
    BitWriter w;
    const int lines = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < lines; ++i) {
      test::fax::put_line(w, random_runs(rng, width));
      w.align();
    }
    ReferenceDecoder reference(w.bytes());
    fax::BitInput in;
    in.append(w.bytes().data(), w.bytes().size());
    std::vector<std::uint8_t> row((width + 7) / 8 + 1, 0xEE);
    for (int i = 0; i < lines; ++i) {
      std::vector<bool> want;
      ASSERT_TRUE(reference.line_a(width, want));
      fax::LineResult got = fax::decode_aligned_line(in, row.data(), static_cast<std::uint32_t>(width));
      ASSERT_EQ(got.status, fax::LineStatus::Done) << "trial " << trial << " line " << i;
      in.align();
      ASSERT_EQ(row_pels(row.data(), static_cast<std::uint32_t>(width)), want) << "trial " << trial << " line " << i;
      EXPECT_EQ(in.bit(), reference.position());
      // Bits past the width are clear, and nothing past the row is written.
      if (width % 8) {
        EXPECT_EQ(row[(width - 1) / 8] & (0xFF >> (width % 8)), 0);
      }
      EXPECT_EQ(row.back(), 0xEE);
    }
  }
}

TEST(FaxTest, AlignedLineDecoderReadsThroughASourceWindowThatRefillsInsideALine) {
  // Lines of alternating single pels: every line is longer than the 16 KB
  // window, so it is topped up in the middle of lines.
  const int width = 60000;
  std::vector<int> runs(width, 1);
  BitWriter w;
  for (int i = 0; i < 3; ++i) {
    test::fax::put_line(w, runs);
    w.align();
  }
  ASSERT_GT(w.bytes().size(), 3 * fax::BitInput::kWindow);
  MemorySource source(w.bytes());
  fax::BitInput in;
  in.attach(source);
  std::vector<std::uint8_t> row(width / 8);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(fax::decode_aligned_line(in, row.data(), width).status, fax::LineStatus::Done);
    in.align();
    for (std::uint8_t b : row) ASSERT_EQ(b, 0xAA);
  }
  EXPECT_TRUE(in.at_end());
}

TEST(FaxTest, AlignedLineDecoderEdgeCases) {
  struct Case {
    const char* what;
    std::vector<std::string> codes;  // bit strings, run together
    std::uint32_t width;
    fax::LineStatus status;
    std::vector<std::uint8_t> row;
    std::size_t bits_after;  // input position after the line (before aligning)
  };
  const std::string w0 = "00110101", w1728 = "010011011", w8 = "10011", b8 = "000101", w2 = "0111";
  const std::vector<Case> cases = {
      // Makeup 1728 fills the line; the terminating code 0 behind it is used up too.
      {"makeup fills the line", {w1728, w0}, 1728, fax::LineStatus::Done, std::vector<std::uint8_t>(216, 0xFF), 17},
      // A run past the end of the line is clipped.
      {"run past the line", {w8, b8}, 12, fax::LineStatus::Done, {0xFF, 0x00}, 11},
      {"end-of-line code", {w2, test::fax::kEol}, 16, fax::LineStatus::EndOfLine, {0xC0, 0x00}, 4},
      {"bad code", {w2, "00000000000000"}, 16, fax::LineStatus::BadCode, {0xC0, 0x00}, 4},
      {"input ends", {w8}, 16, fax::LineStatus::OutOfData, {0xFF, 0x00}, 5},
  };
  for (const Case& c : cases) {
    BitWriter w;
    for (const std::string& s : c.codes) w.bits(s);
    fax::BitInput in;
    in.append(w.bytes().data(), w.bytes().size());
    std::vector<std::uint8_t> row(c.row.size(), 0x5A);
    fax::LineResult r = fax::decode_aligned_line(in, row.data(), c.width);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
    EXPECT_EQ(in.bit(), c.bits_after) << c.what;
  }
}

TEST(FaxTest, AlignedLineDecoderStartsTheNextLineAtTheNextByte) {
  // Line 1 (8 pels) ends after 5 bits; the rest of that byte is passed over.
  BitWriter w;
  w.bits("10011");  // white 8
  w.bits("111");    // would be a code if read
  w.bits("1011");   // white 4
  w.bits("011");    // black 4
  fax::BitInput in;
  in.append(w.bytes().data(), w.bytes().size());
  std::uint8_t row[1];
  ASSERT_EQ(fax::decode_aligned_line(in, row, 8).status, fax::LineStatus::Done);
  EXPECT_EQ(row[0], 0xFF);
  in.align();
  ASSERT_EQ(fax::decode_aligned_line(in, row, 8).status, fax::LineStatus::Done);
  EXPECT_EQ(row[0], 0xF0);
}

// The end-of-line-separated decoder over a stream of lines each behind an end-of-line code.
TEST(FaxTest, EolSeparatedDecoderMatchesTheBitByBitDecoderOnRandomStreams) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 40; ++trial) {
    const int width = 8 * (1 + static_cast<int>(rng() % 300));
    const int lines = 1 + static_cast<int>(rng() % 5);
    BitWriter w;
    std::vector<std::vector<int>> all;
    for (int i = 0; i < lines; ++i) {
      // Fill bits before some end-of-line codes.
      for (int f = static_cast<int>(rng() % 3) * 5; f > 0; --f) w.bit(false);
      w.bits(test::fax::kEol);
      all.push_back(random_runs(rng, width));
      test::fax::put_line(w, all.back());
    }
    w.bits(test::fax::kEol);
    w.bits(test::fax::kEol);

    fax::BitInput in;
    in.append(w.bytes().data(), w.bytes().size());
    fax::EolSeparatedDecoder decoder;
    decoder.start_picture();
    std::vector<std::uint8_t> row(width / 8, 0);
    std::uint64_t produced = 0;
    // Nothing ahead of the first end-of-line code.
    ASSERT_EQ(decoder.decode(in, in.limit(), row.data(), width / 8, width, produced), fax::EolSeparatedDecoder::Status::EndOfLine);
    EXPECT_EQ(produced, 0u);
    for (int i = 0; i < lines; ++i) {
      ASSERT_EQ(decoder.decode(in, in.limit(), row.data(), width / 8, width, produced),
                fax::EolSeparatedDecoder::Status::EndOfLine);
      EXPECT_EQ(produced, static_cast<std::uint64_t>(width));
      // The end-of-line-separated decoder writes black as 1: the pels are the inverse of white.
      std::vector<bool> want;
      bool white = true;
      for (int r : all[i]) {
        for (int k = 0; k < r; ++k) want.push_back(!white);
        white = !white;
      }
      ASSERT_EQ(row_pels(row.data(), width), want) << "trial " << trial << " line " << i;
    }
    // The second code of the pair makes no line.
    decoder.decode(in, in.limit(), row.data(), width / 8, width, produced);
    EXPECT_EQ(produced, 0u);
  }
}

// ---------------------------------------------------------------- ISF

TEST(IsfTest, CodedAndPlainFilesGiveTheSourcePicture) {
  const Bitmap want = lit_white(read_pbm("formats/tiff/wide.pbm"));
  for (const char* name : {"formats/fax/wide_coded.isf", "formats/fax/wide_plain.isf"}) {
    DecodedPicture got = decode(FormatId::Isf, read_fixture(name));
    ASSERT_TRUE(got.result.is_complete()) << name << ": " << got.result.detail;
    EXPECT_EQ(got.info.size.width_pels, 203u);
    EXPECT_EQ(got.info.size.width_bytes, 26u);
    EXPECT_EQ(got.info.size.height, 32u);
    EXPECT_EQ(first_difference(got.bitmap, want), "") << name;
  }
}

std::vector<std::uint8_t> isf_header(std::vector<std::uint8_t> fields) {
  std::vector<std::uint8_t> v = {0x70, 0x04, 9, 9, 9, 9};
  v.insert(v.end(), fields.begin(), fields.end());
  return v;
}

TEST(IsfTest, HeaderFieldsDecideWhatIsAnIsfFile) {
  const std::vector<std::uint8_t> size = {0x93, 9, 0, 0, 0, 0, 0, 0, 16, 0, 2};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool taken;
  };
  auto with = [&](std::vector<std::uint8_t> tail) {
    std::vector<std::uint8_t> f = size;
    f.insert(f.end(), tail.begin(), tail.end());
    return isf_header(f);
  };
  const std::vector<Case> cases = {
      {"size then end", with({0xFE, 0x92, 0, 0, 0xFF, 0xFF, 0x0F, 0xF0}), true},
      {"first field 0x97", isf_header({0x97, 1, 0, 0xFE, 0x92}), false},
      {"end field with another length", with({0xFE, 0x91}), false},
      {"field longer than 20", with({0x91, 21}), false},
      {"header ends inside a field", with({0x95, 4, 1}), false},
      {"wrong signature", {0x04, 0x70, 0, 0, 0, 0, 0xFE, 0x92}, false},
      {"skipped fields", with({0x91, 0, 0x95, 2, 1, 2, 0x96, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0xFE, 0x92}), true},
  };
  for (const Case& c : cases) {
    DecodedPicture got = decode(FormatId::Isf, c.bytes);
    EXPECT_EQ(!got.result.refused_header(), c.taken) << c.what;
  }
  DecodedPicture plain = decode(FormatId::Isf, cases[0].bytes);
  ASSERT_TRUE(plain.result.is_complete());
  EXPECT_EQ(plain.bitmap.bytes, (std::vector<std::uint8_t>{0xFF, 0xFF, 0x0F, 0xF0}));
}

TEST(IsfTest, NoCodingFlagCarriesOverFromTheFileBefore) {
  // The same reader reads a coded file, then one without a coding field:
  // the second is plain rows.
  auto reader = make_isf_reader();
  DecodedPicture coded = decode(FormatId::Isf, read_fixture("formats/fax/wide_coded.isf"), reader.get());
  ASSERT_TRUE(coded.result.is_complete());
  std::vector<std::uint8_t> plain = isf_header({0x93, 9, 0, 0, 0, 0, 0, 0, 16, 0, 1, 0xFE, 0x92, 0, 0, 0x12, 0x34});
  DecodedPicture got = decode(FormatId::Isf, plain, reader.get());
  ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
  EXPECT_EQ(got.bitmap.bytes, (std::vector<std::uint8_t>{0x12, 0x34}));
}

TEST(IsfTest, BadCodesAndShortDataEndThePictureAtTheLastWholeLine) {
  std::vector<std::uint8_t> file = isf_header({0x93, 9, 0, 0, 0, 0, 0, 0, 8, 0, 3, 0x94, 1, 1, 0xFE, 0x92, 0, 0});
  // Line 1: white 8 (10011 000); line 2: white 0, black 8 (00110101
  // 000101 00); then a bad code.
  file.insert(file.end(), {0x98, 0x35, 0x14, 0x00, 0x00});
  DecodedPicture got = decode(FormatId::Isf, file);
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(got.bitmap.bytes, (std::vector<std::uint8_t>{0xFF, 0x00}));
}

// ---------------------------------------------------------------- PDA

TEST(PdaTest, Group3RecordsAndPlainRecordsGiveTheSourcePicture) {
  const Bitmap pbm = read_pbm("formats/tiff/wide.pbm");
  // The end-of-line-separated decoder lights the black pels: the page is the PBM itself.
  DecodedPicture coded = decode(FormatId::Pda, read_fixture("formats/fax/wide_g3.pda"));
  ASSERT_TRUE(coded.result.is_complete()) << coded.result.detail;
  EXPECT_EQ(coded.info.size.width_bytes, 26u);
  EXPECT_EQ(coded.info.size.height, 32u);
  EXPECT_EQ(first_difference(coded.bitmap, pbm), "");

  DecodedPicture rows = decode(FormatId::Pda, read_fixture("formats/fax/wide_rows.pda"));
  ASSERT_TRUE(rows.result.is_complete()) << rows.result.detail;
  EXPECT_EQ(first_difference(rows.bitmap, lit_white(pbm)), "");
}

std::vector<std::uint8_t> pda_header(char mode, const char* width, const char* height, char divisor) {
  std::string h(26, ' ');
  h[0] = mode;
  h.replace(11, 5, width);
  h.replace(16, 5, height);
  h[23] = divisor;
  h[25] = '\n';
  return {h.begin(), h.end()};
}

TEST(PdaTest, HeaderSizes) {
  struct Case {
    std::vector<std::uint8_t> header;
    bool taken;
    std::uint32_t width_bytes, height;
  };
  std::vector<std::uint8_t> unended = pda_header('0', "00016", "00002", '1');
  unended[25] = 'x';
  unended.insert(unended.end(), 20, 'y');
  const std::vector<Case> cases = {
      {pda_header('1', "01728", "02200", '2'), true, 108, 1100},
      {pda_header('0', "00203", "00000", '1'), true, 26, 3300},
      {pda_header('0', "00203", "0x032", '1'), true, 26, 3300},  // not digits: 0
      {pda_header('2', "00203", "00032", '1'), false, 0, 0},
      {pda_header('0', "00203", "00032", '0'), false, 0, 0},  // a divisor of 0
      {unended, false, 0, 0},
  };
  for (const Case& c : cases) {
    DecodedPicture got = decode(FormatId::Pda, c.header);
    EXPECT_EQ(!got.result.refused_header(), c.taken);
    if (c.taken) {
      EXPECT_EQ(got.info.size.width_bytes, c.width_bytes);
      EXPECT_EQ(got.info.size.height, c.height);
    }
  }
}

TEST(PdaTest, TwoEndOfLineCodesEndThePicture) {
  // The file claims 40 lines; its stream ends with the return to control
  // after 32.
  std::vector<std::uint8_t> file = read_fixture("formats/fax/wide_g3.pda");
  std::memcpy(file.data() + 16, "00040", 5);
  DecodedPicture got = decode(FormatId::Pda, file);
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  const Bitmap pbm = read_pbm("formats/tiff/wide.pbm");
  ASSERT_EQ(got.bitmap.height, 32u);
  EXPECT_EQ(std::vector<std::uint8_t>(got.bitmap.bytes.begin(), got.bitmap.bytes.begin() + pbm.bytes.size()), pbm.bytes);
}

TEST(PdaTest, RunsLongerThanThePictureWidthAreSkipped) {
  // Divisor 2: 24 pels make a picture one byte (8 pels) wide, and runs of
  // more than 8 pels are passed over without moving the output.
  BitWriter w;
  w.bits(test::fax::kEol);
  test::fax::put_line(w, {2, 9, 2, 4, 7});
  w.bits(test::fax::kEol);
  w.bits(test::fax::kEol);
  std::vector<std::uint8_t> file = pda_header('1', "00024", "00004", '2');
  std::string len = std::to_string(10000 + w.bytes().size()).substr(1);
  file.insert(file.end(), len.begin(), len.end());
  file.insert(file.end(), w.bytes().begin(), w.bytes().end());
  DecodedPicture got = decode(FormatId::Pda, file);
  EXPECT_EQ(got.info.size.width_bytes, 1u);
  EXPECT_EQ(got.result.status, ReadStatus::EndedEarly);
  // White 2, black 9 skipped, white 2, black 4 (pels 4-7), white 7.
  EXPECT_EQ(got.bitmap.bytes, (std::vector<std::uint8_t>{0x0F}));
}

TEST(PdaTest, LongRecordsAndBadRecords) {
  // Rows of 9999 bytes in records as long as the length field allows, 16 to
  // a batch: more than any fixed buffer would hold at once.
  std::vector<std::uint8_t> file = pda_header('0', "79992", "00020", '1');
  std::vector<std::uint8_t> want;
  for (int r = 0; r < 20; ++r) {
    const char* len = "9999";
    file.insert(file.end(), len, len + 4);
    for (int i = 0; i < 9999; ++i) {
      std::uint8_t b = static_cast<std::uint8_t>(r * 31 + i);
      file.push_back(b);
      want.push_back(b);
    }
  }
  DecodedPicture got = decode(FormatId::Pda, file);
  ASSERT_TRUE(got.result.is_complete()) << got.result.detail;
  EXPECT_EQ(got.bitmap.bytes, want);

  // A length field that is not four digits ends the body.
  std::vector<std::uint8_t> bad = pda_header('0', "00016", "00004", '1');
  for (const char* rec : {"0002\x01\x02", "0002\x03\x04", "00x2\x05\x06", "0002\x07\x08"}) bad.insert(bad.end(), rec, rec + 6);
  DecodedPicture cut = decode(FormatId::Pda, bad);
  EXPECT_EQ(cut.result.status, ReadStatus::EndedEarly);
  EXPECT_EQ(cut.bitmap.bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(PdaTest, CodedLinesSpanningRecordsOfAnySize) {
  // One long coded stream: 4000-pel lines of single-pel runs (about 1.7 KB
  // each) in records of 7 bytes and in records of 9999 bytes.
  const int width = 4000;
  BitWriter w;
  for (int i = 0; i < 6; ++i) {
    w.bits(test::fax::kEol);
    std::vector<int> runs(width, 1);
    if (i % 2) runs = {width};
    test::fax::put_line(w, runs);
  }
  w.bits(test::fax::kEol);
  w.bits(test::fax::kEol);
  for (std::size_t record : {std::size_t{7}, std::size_t{9999}}) {
    std::vector<std::uint8_t> file = pda_header('1', "04000", "00006", '1');
    const std::vector<std::uint8_t>& s = w.bytes();
    for (std::size_t i = 0; i < s.size(); i += record) {
      std::size_t n = std::min(record, s.size() - i);
      std::string len = std::to_string(10000 + n).substr(1);
      file.insert(file.end(), len.begin(), len.end());
      file.insert(file.end(), s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    DecodedPicture got = decode(FormatId::Pda, file);
    ASSERT_TRUE(got.result.is_complete()) << record << ": " << got.result.detail;
    for (std::uint32_t y = 0; y < 6; ++y) {
      for (std::uint32_t i = 0; i < width / 8; ++i) {
        ASSERT_EQ(got.bitmap.line(y)[i], y % 2 ? 0x00 : 0x55) << record << " line " << y;
      }
    }
  }
}

}  // namespace
}  // namespace veldra::formats

namespace veldra::formats {
namespace {

// Damaged copies of every file of these formats: bytes changed, the file
// cut short. Under the sanitizers a read or write outside a buffer fails
// the test; the picture never holds more than the header declared.
TEST(FaxTest, DamagedFilesStayInsideTheirPictures) {
  const std::vector<std::pair<FormatId, std::string>> files = {
      {FormatId::Tiff, "formats/tiff/im_packbits_strips.tif"}, {FormatId::Tiff, "formats/tiff/tiffcp_g3_fill_strips.tif"},
      {FormatId::Tiff, "formats/tiff/pil_ccitt_rle.tif"},      {FormatId::Tiff, "formats/tiff/fax2tiff_g3.tif"},
      {FormatId::Wips, "formats/tiff/wips_records.img"},       {FormatId::Isf, "formats/fax/wide_coded.isf"},
      {FormatId::Pda, "formats/fax/wide_g3.pda"},              {FormatId::Pda, "formats/fax/wide_rows.pda"},
  };
  std::mt19937 rng(7);
  for (const auto& [id, name] : files) {
    const std::vector<std::uint8_t> original = read_fixture(name);
    for (int trial = 0; trial < 150; ++trial) {
      std::vector<std::uint8_t> bytes = original;
      const int changes = 1 + static_cast<int>(rng() % 8);
      for (int i = 0; i < changes; ++i) bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
      if (trial % 3 == 0) bytes.resize(rng() % bytes.size());
      DecodedPicture got = decode(id, bytes);
      if (got.result.refused_header()) continue;
      EXPECT_LE(got.bitmap.bytes.size(), got.info.size.total_bytes()) << name << " trial " << trial;
    }
  }
}

}  // namespace
}  // namespace veldra::formats
