// What the three ways of telling a format from its first bytes make of a
// sample header of every signature: the converter's recognition (the rows'
// signature tests, in their order of precedence), GUESS (its own narrow rule,
// falling back to MacPaint) and CHECK (its own verdicts). The table is how
// the program has always behaved; a change to a row's test shows here.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "formats/table/format_table.h"
#include "formats/table/identify.h"
#include "formats/table/signatures.h"

namespace veldra::convert {
namespace {

using formats::kCheckLength;

// A header of CHECK's length: the bytes given, then `fill`.
std::vector<std::uint8_t> header(std::initializer_list<std::uint8_t> first, std::uint8_t fill = 0x33) {
  std::vector<std::uint8_t> b(kCheckLength, fill);
  std::copy(first.begin(), first.end(), b.begin());
  return b;
}

std::vector<std::uint8_t> header(const char* text) {
  std::vector<std::uint8_t> b(kCheckLength, 0x33);
  std::memcpy(b.data(), text, std::strlen(text));
  return b;
}

std::vector<std::uint8_t> macbinary_named(const char* name) {
  std::vector<std::uint8_t> b(kCheckLength, 0);
  b[1] = static_cast<std::uint8_t>(std::strlen(name));
  std::memcpy(&b[2], name, std::strlen(name));
  std::memcpy(&b[65], "PNTGMPNT", 8);
  b[131] = 2;
  return b;
}

std::string name_of(formats::FormatId id) { return std::string(formats::find_format(id)->name); }

// "gif" for a signature, "isf?" for a weak one, "-" for none.
std::string recognised(const std::vector<std::uint8_t>& bytes) {
  const auto found = formats::recognise(bytes);
  if (!found) return "-";
  return name_of(found->id) + (found->certainty == formats::Certainty::Weak ? "?" : "");
}

// The reader the converter takes for a file named without an extension.
std::string converter_choice(const std::vector<std::uint8_t>& bytes) {
  std::string error;
  const auto choice = choose_input(bytes, "noname", "", error);
  if (!choice) return "-";
  return name_of(choice->id);
}

TEST(RecognitionTable, WhatTheConverterGuessAndCheckSayOfEverySignature) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* recognised;
    const char* converter;
    const char* guess;
    const char* check;
  };
  const std::vector<Case> cases = {
      {"VLZ picture", header({'V', 'D', 'X', 1, 0, 0x10}), "vlz", "vlz", "mac", "\x07 This is an VELDRA file"},
      {"VLZ font", header({'V', 'D', 'X', 1, 0, 0x20}), "vlzfont", "vlzfont", "mac", "\x07 This is an VELDRA file"},
      {"VDX of another type", header({'V', 'D', 'X', 1, 0, 0x30}), "-", "-", "mac", "\x07 This is an VELDRA file"},
      {"GIF", header("GIF89a"), "gif", "gif", "gif", " Unrecognizable file header"},
      {"GIF without its version", header("GIF7"), "-", "-", "gif", " Unrecognizable file header"},
      {"TIFF, Intel", header({'I', 'I', '*', 0}), "tiff", "tiff", "tiff", " Unrecognizable file header"},
      {"TIFF, Motorola", header({'M', 'M', 0, '*'}), "tiff", "tiff", "tiff", " Unrecognizable file header"},
      {"DCX", header({0xB1, 0x68, 0xDE, 0x3A}), "dcx", "dcx", "mac", " Unrecognizable file header"},
      {"PCX 5", header({0x0A, 0x05, 0x01}), "pcx", "pcx", "pcx", " Looks like a ZSOFT PC Paintbrush file"},
      {"PCX of version 6", header({0x0A, 0x06, 0x01}), "-", "-", "pcx", " Looks like a ZSOFT PC Paintbrush file"},
      {"MSP 1", header("DanM"), "msp", "msp", "msp", " Looks like a Microsoft Paint file"},
      {"MSP 2", header("LinS"), "msp", "msp", "msp", " Looks like a Microsoft Paint file"},
      {"Dan alone", header("Dan"), "-", "-", "msp", " Unrecognizable file header"},
      {"IFF", header({'F', 'O', 'R', 'M', 0, 0, 0, 0x40, 'I', 'L', 'B', 'M'}), "iff", "iff", "mac",
       " Unrecognizable file header"},
      {"slide", header("AutoCAD Slide\r\n\x1a"), "sld", "sld", "mac", " Unrecognizable file header"},
      {"Lotus", header({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09,
                        0x06}),
       "lotus", "lotus", "mac", " This is Lotus .PIC file."},
      {"PostScript", header("%!PS"), "post", "post", "mac", " Unrecognizable file header"},
      {"RLE", header({0x1B, 'G', 'H'}), "rle", "rle", "mac", " This must be an RLE file"},
      {"RLE of another kind", header({0x1B, 'G', 'X'}), "-", "-", "mac", " This must be an RLE file"},
      {"GEM", header({0, 1, 0, 8, 0, 1, 0, 1}), "gem", "gem", "gem", " This might be a GEM paint file"},
      {"GEM with a short header", header({0, 1, 0, 2}), "-", "-", "gem", " Unrecognizable file header"},
      {"MacBinary", macbinary_named("SHIP"), "mac", "mac", "mac", " Mac header found, name is:SHIP       "},
      {"bare MacPaint", header({0, 0, 0, 2}, 0xFF), "mac?", "mac", "mac",
       " This is a MAC file, but the binary header is missing"},
      {"zeroed MacBinary", header({}, 0), "mac?", "mac", "mac", " Probably a Mac file, but binary header is zeroes"},
      {"BSAVE CGA", header({0xFD, 0x00, 0xB8}), "bsave", "bsave", "mac", " This is a CGA basic BLOAD/BSAVE file"},
      {"BSAVE EGA", header({0xFD, 0x00, 0xA0}), "bsave", "bsave", "mac", " Unrecognizable file header"},
      {"ISF", [] {
         auto b = header({0x70, 0x05});
         b[7] = 0x91;
         return b;
       }(),
       "isf?", "isf", "mac", " Could this be an IBM ISF file? I doubt it."},
      {"WIPS", header({0xFF, 0xFF}), "wips?", "wips", "mac", " This just might be Datacopy WIPS file"},
      {"PC PAINT 1.5", header({0xFE, 0x00, 0xB8}), "-", "-", "mac", " This could be a PC PAINT 1.50 PIC file"},
      {"PC PAINT 2", header({0x34, 0x12}), "-", "-", "mac", " This could be a PC PAINT 2.00 PIC file"},
      {"text", header("hello"), "-", "-", "mac", " Unrecognizable file header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(recognised(c.bytes), c.recognised);
    EXPECT_EQ(converter_choice(c.bytes), c.converter);
    EXPECT_EQ(name_of(formats::guess_format(c.bytes)), c.guess);
    EXPECT_EQ(formats::check_verdict(c.bytes), c.check);
  }
}

TEST(RecognitionTable, ASignatureWinsOverTheNameAndTheNameOverAWeakTest) {
  std::string error;
  // A PCX file called .gif is read as PCX.
  auto choice = choose_input(header({0x0A, 0x05, 0x01}), "x.gif", "", error);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->id, formats::FormatId::Pcx);
  // Two bytes of 0xFF fit WIPS only weakly: the name decides.
  choice = choose_input(header({0xFF, 0xFF}), "x.cut", "", error);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->id, formats::FormatId::Cut);
  // Rows sharing an extension: the one that has always taken such files.
  for (auto [name, id] : {std::pair{"x.img", formats::FormatId::GemImg}, std::pair{"x.PRN", formats::FormatId::LaserJet},
                          std::pair{"x.vlz", formats::FormatId::Vlz}}) {
    choice = choose_input(header("hello"), name, "", error);
    ASSERT_TRUE(choice) << name;
    EXPECT_EQ(choice->id, id) << name;
  }
}

}  // namespace
}  // namespace veldra::convert
