/*
 * Tests the MacPaint reader and writer. Fixtures made by Netpbm with bare, zeroed and MacBinary
 * headers must all decode to one 576 x 720 page with the 64 x 48 source placed at kLeft, kTop. A
 * header the reader does not recognise is put to the Questions object, which CountingQuestions
 * answers with a fixed reply while counting the calls. Damaged bodies must either end early or
 * stop once the page is full. Written files must read back bit for bit, and through macptopbm when
 * it is installed, and a byte-level PackBits unpacker checks the encoder's output.
 */
#include <gtest/gtest.h>

#include "formats/codecs/packbits.h"
#include "formats/families/macpaint.h"
#include "formats/frame/bitmap.h"
#include "picture_files.h"

namespace veldra::formats {
namespace {

using test::decode_as;
using test::parse_pnm;
using test::read_fixture;

// Counts the questions asked and answers them as told.
class CountingQuestions final : public Questions {
 public:
  explicit CountingQuestions(bool load) : m_load(load) {}
  // Each call is counted, so a test can show that recognised headers ask nothing and an unknown
  // one asks exactly once.
  bool load_despite_bad_header() override {
    ++asked;
    return m_load;
  }
  std::optional<std::string> page_number() override { return "1"; }
  int asked = 0;

 private:
  bool m_load;
};

// pbmtomacp puts the 64 x 48 source in the middle of the page.
constexpr std::uint32_t kLeft = 256, kTop = 336;

TEST(MacPaintTest, EveryHeaderReadsAsNetpbmShowsThePicture) {
  test::Pnm source = parse_pnm(read_fixture("formats/macpaint/source.pbm"));
  std::vector<std::uint8_t> first;
  for (const char* name : {"bare.mac", "zeroed.mac", "macbinary.mac"}) {
    SCOPED_TRACE(name);
    CountingQuestions questions(false);
    DecodedPicture d = decode_as(FormatId::MacPaint, read_fixture(std::string("formats/macpaint/") + name), questions);
    ASSERT_TRUE(d.result.is_complete()) << d.result.detail;
    EXPECT_EQ(questions.asked, 0);
    EXPECT_EQ(d.info.size.width_bytes, 72u);
    // 72 bytes a line at 8 pels a byte gives 576 pels across.
    EXPECT_EQ(d.info.size.pels(), 576u);
    ASSERT_EQ(d.bitmap.height, 720u);
    EXPECT_EQ(test::differing_pels(d.bitmap, kLeft, kTop, source), 0u);
    // White paper everywhere else: lit dots in the page.
    EXPECT_EQ(d.bitmap.line(0)[0], 0xFF);
    EXPECT_EQ(d.bitmap.line(719)[71], 0xFF);
    // The first fixture's bytes become the reference, so all three header kinds must decode to
    // identical pages.
    if (first.empty()) first = d.bitmap.bytes;
    EXPECT_EQ(d.bitmap.bytes, first);
  }
}

TEST(MacPaintTest, AnUnknownHeaderIsAskedAbout) {
  // A resource fork: not taken as MacBinary. Declined, the header is refused;
  // taken, it is read with a 128-byte header.
  std::vector<std::uint8_t> file = read_fixture("formats/macpaint/resource_fork.mac");
  CountingQuestions no(false);
  // With the answer false the reader refuses the header instead of loading it.
  EXPECT_TRUE(decode_as(FormatId::MacPaint, file, no).result.refused_header());
  EXPECT_EQ(no.asked, 1);
  CountingQuestions yes(true);
  DecodedPicture d = decode_as(FormatId::MacPaint, file, yes);
  EXPECT_EQ(yes.asked, 1);
  ASSERT_TRUE(d.result.is_complete());
  test::Pnm source = parse_pnm(read_fixture("formats/macpaint/source.pbm"));
  EXPECT_EQ(test::differing_pels(d.bitmap, kLeft, kTop, source), 0u);
}

TEST(MacPaintTest, OneRunRowIsInverted) {
  // Bare header of version 2, one row of 72 zero bytes as one run, then the
  // file ends.
  std::vector<std::uint8_t> file(512, 0);
  file[3] = 2;
  file[4] = 0x55;  // patterns
  // Control 0xB9 is a run of 257 - 185 = 72 copies of the next byte, exactly filling row 0; the
  // reader inverts each byte, so the stored 0x00 reads back as 0xFF.
  file.push_back(0xB9);
  file.push_back(0x00);
  file.push_back(0x01);  // two literal bytes of the second row
  file.push_back(0xF0);
  file.push_back(0x0F);
  DecodedPicture d = decode_as(FormatId::MacPaint, file);
  EXPECT_EQ(d.result.status, ReadStatus::EndedEarly);
  ASSERT_GE(d.bitmap.height, 2u);
  EXPECT_EQ(std::vector<std::uint8_t>(d.bitmap.line(0), d.bitmap.line(0) + 72), std::vector<std::uint8_t>(72, 0xFF));
  // The literal bytes 0xF0, 0x0F come back inverted and swapped in place as 0x0F, 0xF0; the row's
  // other 70 bytes never arrive, which is why the status is EndedEarly.
  EXPECT_EQ(d.bitmap.line(1)[0], 0x0F);
  EXPECT_EQ(d.bitmap.line(1)[1], 0xF0);
}

TEST(MacPaintTest, MalformedBodiesStopSafely) {
  DecodedPicture cut = decode_as(FormatId::MacPaint, read_fixture("formats/macpaint/truncated.mac"));
  EXPECT_EQ(cut.result.status, ReadStatus::EndedEarly);
  EXPECT_LT(cut.bitmap.height, 720u);
  // Runs far past the picture: the picture is full and nothing more.
  DecodedPicture over = decode_as(FormatId::MacPaint, read_fixture("formats/macpaint/overlong.mac"));
  EXPECT_TRUE(over.result.is_complete());
  ASSERT_EQ(over.bitmap.height, 720u);
  // Exactly 72 bytes for each of the 720 lines: nothing from the runs past the last line is kept.
  EXPECT_EQ(over.bitmap.bytes.size(), 72u * 720u);
  EXPECT_EQ(over.bitmap.line(719)[71], 0xAA);
  // A header shorter than the MacPaint header it promises.
  std::vector<std::uint8_t> short_file(300, 0);
  // 300 bytes cannot hold the 512-byte bare header, so the header is refused.
  EXPECT_TRUE(decode_as(FormatId::MacPaint, short_file).result.refused_header());
}

// Encodes the picture with the given variant and file name, copies the bytes into *file when it is
// non-null, then decodes them and returns the bitmap. A failed encode records a test failure and
// returns an empty bitmap. The decode must not ask any question, so whatever header the writer
// produced must be recognised outright.
Bitmap written_and_read(const Bitmap& picture, int variant, const std::string& name, std::vector<std::uint8_t>* file) {
  auto writer = make_macpaint_writer();
  WriteContext context;
  context.variant = variant;
  context.file_name = name;
  auto bytes = encode_bitmap(*writer, picture, context);
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return {};
  if (file) *file = *bytes;
  CountingQuestions questions(false);
  DecodedPicture d = test::decode_as(FormatId::MacPaint, *bytes, questions);
  EXPECT_TRUE(d.result.is_complete()) << d.result.detail;
  EXPECT_EQ(questions.asked, 0);
  return d.bitmap;
}

TEST(MacPaintTest, WrittenPicturesReadBackBitExact) {
  Bitmap picture = test::test_bitmap(100, 60);
  for (int variant : {0, 1}) {
    SCOPED_TRACE(variant);
    std::vector<std::uint8_t> file;
    Bitmap back = written_and_read(picture, variant, "C:\\PICS\\1994.MAC", &file);
    ASSERT_EQ(back.height, 720u);
    for (std::uint32_t y = 0; y < 720; ++y) {
      for (std::uint32_t x = 0; x < 576; ++x) {
        bool want = x < 100 && y < 60 ? picture.pel(x, y) : true;  // white paper around it
        ASSERT_EQ(back.pel(x, y), want) << x << "," << y;
      }
    }
    if (variant == 1) {
      // MacBinary: the name, the type, the data fork length, padded to 128.
      EXPECT_EQ(file[1], 5);
      EXPECT_EQ(std::string(file.begin() + 2, file.begin() + 7), "_1994");
      EXPECT_EQ(std::string(file.begin() + 65, file.begin() + 73), "PNTGMPNT");
      EXPECT_EQ(file.size() % 128, 0u);
      // The big-endian data fork length at offset 83 must cover everything after the 128-byte
      // header except padding of fewer than 128 bytes.
      EXPECT_GE(file.size() - 128, be32(&file[83]));
      EXPECT_LT(file.size() - 128 - be32(&file[83]), 128u);
    }
  }
  // The largest picture MacPaint holds, and one too wide or too tall.
  Bitmap full = test::test_bitmap(576, 720);
  // 576 x 720 fills the page exactly, so there is no white border and the read-back bytes equal
  // the source bytes.
  EXPECT_EQ(written_and_read(full, 0, "FULL.MAC", nullptr).bytes, full.bytes);
  auto writer = make_macpaint_writer();
  // One pel too wide or one line too tall does not fit the page, and encoding returns no value.
  EXPECT_FALSE(encode_bitmap(*writer, test::test_bitmap(577, 10)).has_value());
  EXPECT_FALSE(encode_bitmap(*make_macpaint_writer(), test::test_bitmap(8, 721)).has_value());
}

TEST(MacPaintTest, NetpbmReadsWhatWeWrite) {
  if (!test::have_program("/usr/bin/macptopbm")) GTEST_SKIP() << "netpbm is not installed";
  Bitmap picture = test::test_bitmap(576, 720);
  for (int variant : {0, 1}) {
    SCOPED_TRACE(variant);
    WriteContext context;
    context.variant = variant;
    context.file_name = "SHIP.MAC";
    auto bytes = encode_bitmap(*make_macpaint_writer(), picture, context);
    ASSERT_TRUE(bytes);
    // The MacBinary variant has an extra 128-byte header in front, which macptopbm skips with
    // -extraskip 128.
    auto pbm = test::run_other_program(variant ? "macptopbm -extraskip 128" : "macptopbm", *bytes, ".mac");
    ASSERT_FALSE(pbm.empty());
    test::Pnm shown = parse_pnm(pbm);
    ASSERT_EQ(shown.width, 576u);
    ASSERT_EQ(shown.height, 720u);
    EXPECT_EQ(test::differing_pels(picture, 0, 0, shown), 0u);
  }
}

TEST(MacPaintTest, PackBitsRoundTrip) {
  std::vector<std::uint8_t> row = {1, 1, 1, 2, 3, 4, 4, 5, 5, 5, 5, 6};
  row.resize(200, 9);
  std::vector<std::uint8_t> packed;
  packbits_encode(row, packed);
  std::vector<std::uint8_t> out;
  // Controls below 128 copy n + 1 literal bytes; any other control repeats the next byte 257 - n
  // times, so 0xFE gives 3 copies and 128 gives 129.
  for (std::size_t i = 0; i < packed.size();) {
    int n = packed[i++];
    if (n < 128) {
      out.insert(out.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i) + n + 1);
      i += static_cast<std::size_t>(n) + 1;
    } else {
      out.insert(out.end(), static_cast<std::size_t>(257 - n), packed[i++]);
    }
  }
  EXPECT_EQ(out, row);
  // The 188 trailing 9s can only stay this small if they were packed as runs rather than literals.
  EXPECT_LT(packed.size(), 20u);
}

}  // namespace
}  // namespace veldra::formats
