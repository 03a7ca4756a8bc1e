/*
 * Tests how the first bytes of a file are identified: check_verdict turns a buffer into one fixed
 * message, and guess_format picks a FormatId row, which a FormatId::Guess read then uses as if
 * that row had been asked for. The helpers build kCheckLength-byte buffers with chosen leading
 * bytes. The tests cover every message, show that the Mac tests run before the signature tests,
 * and compare guessed reads with direct reads of the same files.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "formats/frame/bitmap.h"
#include "formats/table/identify.h"
#include "picture_files.h"

namespace veldra::formats {
namespace {

using test::read_fixture;

// Fills a kCheckLength buffer with fill and copies the given bytes over its start. The default
// 0x33 keeps bytes 2 to 65 non-zero, so the zeroed-header message appears only when a case passes
// fill 0. first must not be longer than kCheckLength.
std::vector<std::uint8_t> starting(std::initializer_list<std::uint8_t> first, std::uint8_t fill = 0x33) {
  std::vector<std::uint8_t> b(kCheckLength, fill);
  std::copy(first.begin(), first.end(), b.begin());
  return b;
}

// Builds a MacBinary-style header: byte 1 holds the name length, the name starts at byte 2,
// "PNTGMPNT" is at 65 and the picture version byte 131 is 2. The message shows the name in exactly
// 11 characters: "SHIP" is padded with seven spaces and "Harbour at dawn" is cut to "Harbour at ".
std::vector<std::uint8_t> macbinary_named(const char* name) {
  std::vector<std::uint8_t> b(kCheckLength, 0);
  b[1] = static_cast<std::uint8_t>(std::strlen(name));
  std::memcpy(&b[2], name, std::strlen(name));
  std::memcpy(&b[65], "PNTGMPNT", 8);
  b[131] = 2;
  return b;
}

TEST(CheckTest, EveryVerdictOfTheTable) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::string verdict;
  };
  // Each expected string is compared exactly, including its leading space, or the bell byte 0x07
  // in the native case. The 131-byte "short" buffer is read as too small.
  std::vector<Case> cases = {
      {"short", std::vector<std::uint8_t>(131, 0x33), " Error reading header or file too small"},
      {"zeroed header", starting({0x41, 0x42}, 0), " Probably a Mac file, but binary header is zeroes"},
      {"MacBinary", macbinary_named("SHIP"), " Mac header found, name is:SHIP       "},
      {"long name", macbinary_named("Harbour at dawn"), " Mac header found, name is:Harbour at "},
      {"bare MacPaint", starting({0, 0, 0, 2, 0xFF}), " This is a MAC file, but the binary header is missing"},
      {"MSP", starting({'D', 'a', 'n', 'M'}), " Looks like a Microsoft Paint file"},
      {"MSP 2", starting({'L', 'i', 'n', 'S'}), " Looks like a Microsoft Paint file"},
      {"GEM", starting({0x00, 0x01, 0x00, 0x08}), " This might be a GEM paint file"},
      {"RLE", starting({0x1B, 0x47, 0x48}), " This must be an RLE file"},
      {"PCX 2", starting({0x0A, 0x02, 0x01}), " Looks like a ZSOFT PC Paintbrush file"},
      {"PCX 5", starting({0x0A, 0x05, 0x01}), " Looks like a ZSOFT PC Paintbrush file"},
      {"PCX 3", starting({0x0A, 0x03, 0x01}), " Looks like a ZSOFT PC Paintbrush file"},
      {"native", starting({'V', 'D', 'X'}), "\x07 This is an VELDRA file"},
      {"BSAVE", starting({0xFD, 0x00, 0xB8}), " This is a CGA basic BLOAD/BSAVE file"},
      {"WIPS", starting({0xFF, 0xFF}), " This just might be Datacopy WIPS file"},
      {"PC PAINT 1.5", starting({0xFE, 0x00, 0xB8}), " This could be a PC PAINT 1.50 PIC file"},
      {"PC PAINT 2", starting({0x34, 0x12}), " This could be a PC PAINT 2.00 PIC file"},
      {"ISF", [] {
         // 0x70 0x05 is accepted only together with 0x91 at byte 7. The same first byte followed
         // by 0xFF, as the next case name says, reaches past the bytes read and gives no match.
         auto b = starting({0x70, 0x05});
         b[7] = 0x91;
         return b;
       }(),
       " Could this be an IBM ISF file? I doubt it."},
      {"ISF past the bytes read", starting({0x70, 0xFF}), " Unrecognizable file header"},
      {"Lotus", starting({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F,
                          0x09, 0x06}),
       " This is Lotus .PIC file."},
      {"nothing", starting({'h', 'e', 'l', 'l', 'o'}), " Unrecognizable file header"},
  };
  // The << c.what labels a failed expectation with its case name, because the loop itself gives no
  // other way to tell the cases apart.
  for (const Case& c : cases) EXPECT_EQ(check_verdict(c.bytes), c.verdict) << c.what;
}

TEST(CheckTest, MacTestsComeFirstAndFallThrough) {
  // A MacBinary header whose picture version is wrong is no Mac file: the
  // signatures decide (here nothing matches).
  auto b = macbinary_named("SHIP");
  b[131] = 9;
  EXPECT_EQ(check_verdict(b), " Unrecognizable file header");
  // A resource fork fails the MacBinary tests; bytes 0 to 3 then decide.
  b = macbinary_named("SHIP");
  b[90] = 1;
  EXPECT_EQ(check_verdict(b), " Unrecognizable file header");
  // Zeroes at 2 to 65 win over any signature.
  auto z = starting({'D', 'a'}, 0);
  EXPECT_EQ(check_verdict(z), " Probably a Mac file, but binary header is zeroes");
  // The files of other programs.
  EXPECT_EQ(check_verdict(read_fixture("formats/macpaint/macbinary.mac")), " Mac header found, name is:SHIP       ");
  // The bare MacPaint fixture gets the zeroed-header message, not "binary header is missing",
  // because the zero test above wins over the other checks.
  EXPECT_EQ(check_verdict(read_fixture("formats/macpaint/bare.mac")), " Probably a Mac file, but binary header is zeroes");
  EXPECT_EQ(check_verdict(read_fixture("formats/pcx/netpbm_v5.pcx")), " Looks like a ZSOFT PC Paintbrush file");
  EXPECT_EQ(check_verdict(read_fixture("formats/msp/lins_v2.msp")), " Looks like a Microsoft Paint file");
}

// Each row is chosen from at most four bytes, and these buffers are shorter than kCheckLength.
// 'M','M',0,'*' is TIFF but '+' in the last byte is not. PCX needs 0x01 in its third byte: 0x0A
// 0x05 0x00 is not PCX. Anything unmatched, including all zeroes and plain text, falls to
// MacPaint.
TEST(GuessTest, ChoosesTheRowFromTheFirstBytes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    FormatId row;
  };
  for (const Case& c : {Case{{'D', 'a', 'n', 'M'}, FormatId::Msp}, Case{{'L', 'i', 'n', 'S'}, FormatId::Msp},
                        Case{{'G', 'I', 'F', '8'}, FormatId::Gif}, Case{{'I', 'I', '*', 0}, FormatId::Tiff},
                        Case{{'M', 'M', 0, '*'}, FormatId::Tiff}, Case{{'M', 'M', 0, '+'}, FormatId::MacPaint},
                        Case{{0x0A, 0x02, 0x01}, FormatId::Pcx}, Case{{0x0A, 0x05, 0x01}, FormatId::Pcx},
                        Case{{0x0A, 0x05, 0x00}, FormatId::MacPaint}, Case{{0x00, 0x01, 0x00}, FormatId::GemImg},
                        Case{{0x00, 0x00, 0x00}, FormatId::MacPaint}, Case{{'x', 'y', 'z'}, FormatId::MacPaint}}) {
    EXPECT_EQ(guess_format(c.bytes), c.row);
  }
}

// For fixtures of the three rows guess_format picks here, a Guess read must give the same size and
// bitmap bytes as a read with the row named directly.
TEST(GuessTest, ReadsTheFileWithTheChosenRow) {
  struct Case {
    const char* file;
    FormatId row;
  };
  for (const Case& c : {Case{"formats/msp/pillow_v1.msp", FormatId::Msp}, Case{"formats/msp/lins_v2.msp", FormatId::Msp},
                        Case{"formats/pcx/netpbm_v5.pcx", FormatId::Pcx}, Case{"formats/pcx/pillow_v2.pcx", FormatId::Pcx},
                        Case{"formats/macpaint/bare.mac", FormatId::MacPaint},
                        Case{"formats/macpaint/macbinary.mac", FormatId::MacPaint}}) {
    SCOPED_TRACE(c.file);
    std::vector<std::uint8_t> file = read_fixture(c.file);
    DecodedPicture direct = test::decode_as(c.row, file);
    DecodedPicture guessed = test::decode_as(FormatId::Guess, file);
    // ASSERT returns from the whole test, so after one incomplete guessed read the remaining
    // fixtures are not checked.
    ASSERT_TRUE(guessed.result.is_complete()) << guessed.result.detail;
    EXPECT_EQ(guessed.info.size.width_bytes, direct.info.size.width_bytes);
    EXPECT_EQ(guessed.info.size.height, direct.info.size.height);
    EXPECT_EQ(guessed.bitmap.bytes, direct.bitmap.bytes);
  }
}

TEST(GuessTest, OtherRowsReadTheFileAsTheirOwnReaderDoes) {
  // GIF, TIFF and GEM headers go to their rows, and GUESS ends the read as
  // the row's own reader does.
  struct Case {
    std::vector<std::uint8_t> bytes;
    FormatId row;
  };
  // Minimal headers padded with zeroes. ASSERT_EQ first confirms the guessed row, so the
  // comparison that follows is between two reads of the same row.
  for (const Case& c : {Case{{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, FormatId::Gif},
                        Case{{'I', 'I', '*', 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, FormatId::Tiff},
                        Case{{0, 1, 0, 8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, FormatId::GemImg}}) {
    SCOPED_TRACE(static_cast<int>(c.row));
    ASSERT_EQ(guess_format(c.bytes), c.row);
    // One FixedAnswers object serves both reads, so any question a reader asks gets the same
    // answer each time.
    FixedAnswers answers;
    DecodedPicture direct = test::decode_as(c.row, c.bytes, answers);
    DecodedPicture guessed = test::decode_as(FormatId::Guess, c.bytes, answers);
    EXPECT_EQ(guessed.result.status, direct.result.status);
    EXPECT_EQ(guessed.result.detail, direct.result.detail);
    EXPECT_EQ(guessed.info.size.width_bytes, direct.info.size.width_bytes);
    EXPECT_EQ(guessed.info.size.height, direct.info.size.height);
  }
  // Anything else is tried as MacPaint, which asks about its header.
  std::vector<std::uint8_t> text(700, 'x');
  // 700 'x' bytes match no signature and go to MacPaint. Answering its header question with false
  // refuses the read, and answering true lets it go on.
  FixedAnswers decline(false);
  EXPECT_TRUE(test::decode_as(FormatId::Guess, text, decline).result.refused_header());
  FixedAnswers accept(true);
  EXPECT_FALSE(test::decode_as(FormatId::Guess, text, accept).result.refused_header());
}

}  // namespace
}  // namespace veldra::formats
