// The configuration record's typed fields: each reads the bytes the file
// holds at its offset and writes back exactly those bytes, so that what the
// settings leaves store and what the printer, scanner and screen code reads
// are the same thing.

#include <gtest/gtest.h>

#include <cstdint>

#include "core/config_record.h"

namespace veldra {
namespace {

using core::ConfigRecord;

// Each getter reads a default-constructed record, so these expectations pin what every field
// decodes to before any setter or file has touched it; a change to the default bytes shows here.
TEST(ConfigRecord, DefaultsReadThroughTheTypedFields) {
  const ConfigRecord c;
  EXPECT_EQ(c.printer_model(), core::PrinterModel::Bj80);
  EXPECT_EQ(c.printer_port(), core::PrinterPort::Lpt1);
  EXPECT_EQ(c.print_density(), core::PrintDensity::Lowest);
  EXPECT_EQ(c.baud_rate(), core::BaudRate::NotSet);
  EXPECT_EQ(c.parity(), core::Parity::NotSet);
  EXPECT_EQ(c.orientation(), core::Orientation::Portrait);
  EXPECT_EQ(c.print_polarity(), core::Polarity::Negative);
  EXPECT_EQ(c.print_passes(), core::PrintPasses::One);
  EXPECT_EQ(c.band_height(), 8);
  EXPECT_EQ(c.jlaser_resolution(), core::JlaserResolution::Dpi300x300);
  EXPECT_EQ(c.jlaser_tray(), core::JlaserTray::Manual);
  EXPECT_EQ(c.jlaser_originals(), 1);
  EXPECT_EQ(c.jlaser_paper(), core::JlaserPaper::Letter);
  EXPECT_EQ(c.scan_polarity(), core::Polarity::Positive);
  EXPECT_EQ(c.planes(), 1);
  EXPECT_EQ(c.page_width_bytes(), 128);
  EXPECT_EQ(c.expanded_kb(), 0);
  EXPECT_EQ(c.text_attribute(), core::TextAttribute::WhiteOnBlack);
  EXPECT_EQ(c.character_scale(), core::CharacterScale::Normal);
  EXPECT_FALSE(c.voice_on());
  EXPECT_TRUE(c.tones_on());
  EXPECT_EQ(c.breakpoint(), 0);
}

// Every typed setter writes its value where the file keeps it.
TEST(ConfigRecord, TypedSettersWriteTheFileBytes) {
  ConfigRecord c;
  c.set_printer_model(core::PrinterModel::NecPinwriter);
  // The enum value itself is the file word: NecPinwriter is stored as 11 at offset 86, so
  // renumbering the enum would change what files hold.
  EXPECT_EQ(c.word(86), 11);
  c.set_printer_port(core::PrinterPort::Com3);
  EXPECT_EQ(c.word(80), 5);
  // The serial test goes by the port value, so Com3 counts as serial and Lpt3 does not.
  EXPECT_TRUE(core::is_serial(c.printer_port()));
  EXPECT_FALSE(core::is_serial(core::PrinterPort::Lpt3));
  c.set_print_density(core::PrintDensity::Highest);
  EXPECT_EQ(c.byte(85), 5);
  c.set_orientation(core::Orientation::Landscape);
  EXPECT_EQ(c.byte(82), 1);
  c.set_print_polarity(core::Polarity::Positive);
  EXPECT_EQ(c.byte(83), 0);
  c.set_print_passes(core::PrintPasses::Two);
  EXPECT_EQ(c.byte(835), 1);
  c.set_band_height(24);
  EXPECT_EQ(c.byte(79), 24);
  c.set_parity(core::Parity::Even7);
  // Framing is a single byte at offset 84, not a word; Even7 is stored as the code 0x1A.
  EXPECT_EQ(c.byte(84), 0x1A);
  c.set_jlaser_resolution(core::JlaserResolution::Dpi300x300Sharp);
  EXPECT_EQ(c.word(825), 5);
  c.set_jlaser_originals(10);
  // The count is stored minus one: asking for 10 originals writes 9, the same mapping the
  // originals test reads back.
  EXPECT_EQ(c.word(827), 9);
  c.set_jlaser_paper(core::JlaserPaper::Newspaper);
  EXPECT_EQ(c.word(829), 3);
  c.set_jlaser_tray(core::JlaserTray::Lower);
  EXPECT_EQ(c.word(831), 2);
  c.set_scan_polarity(core::Polarity::Negative);
  EXPECT_EQ(c.byte(834), 1);
  c.set_screen_mode(0x43);
  EXPECT_EQ(c.byte(12), 0x43);
  c.set_planes(4);
  EXPECT_EQ(c.byte(836), 4);
  c.set_page_width_bytes(1024);
  EXPECT_EQ(c.word(91), 1024);
  c.set_expanded_kb(512);
  EXPECT_EQ(c.word(823), 512);
  c.set_text_attribute(core::TextAttribute::BlackOnWhiteXor);
  // The attribute word holds a small code: BlackOnWhiteXor is 7, which fits within the three bits
  // the last test keeps.
  EXPECT_EQ(c.word(6), 7);
  c.set_character_scale(core::CharacterScale::Quad);
  EXPECT_EQ(c.word(88), 4);
}

// One raw initialisation byte and the rate it must decode to.
struct BaudCase {
  std::uint8_t code;
  core::BaudRate rate;
};

// The speed is the top three bits of the BIOS initialisation byte.
TEST(ConfigRecord, BaudRateIsTheTopThreeBits) {
  // Only the top three bits count: 0xC5 is 110 00101, so 110 gives Baud4800, and 0x9F is 100
  // 11111, giving Baud1200; any byte below 0x80 (top bits 011 or less) reads as NotSet.
  const BaudCase cases[] = {{0x00, core::BaudRate::NotSet},   {0x7F, core::BaudRate::NotSet},
                            {0x80, core::BaudRate::Baud1200}, {0x9F, core::BaudRate::Baud1200},
                            {0xA0, core::BaudRate::Baud2400}, {0xC5, core::BaudRate::Baud4800},
                            {0xE0, core::BaudRate::Baud9600}, {0xFF, core::BaudRate::Baud9600}};
  for (const BaudCase& c : cases) {
    ConfigRecord record;
    record.set_byte(ConfigRecord::kBaudCode, c.code);
    EXPECT_EQ(record.baud_rate(), c.rate) << int(c.code);
    // The raw code comes back unchanged, low five bits included, even though the rate ignores
    // them.
    EXPECT_EQ(record.baud_code(), c.code);
  }
  ConfigRecord record;
  const std::uint8_t written[] = {0x80, 0xA0, 0xC0, 0xE0};
  for (int i = 0; i < 4; ++i) {
    // Casting 1 to 4 assumes Baud1200 to Baud9600 are those enum values in that order; each write
    // sets only the top three bits and leaves the low five clear.
    record.set_baud_rate(static_cast<core::BaudRate>(i + 1));
    EXPECT_EQ(record.byte(ConfigRecord::kBaudCode), written[i]);
  }
  // NotSet clears the whole byte to zero rather than keeping any earlier low bits.
  record.set_baud_rate(core::BaudRate::NotSet);
  EXPECT_EQ(record.byte(ConfigRecord::kBaudCode), 0);
}

TEST(ConfigRecord, FramingCodesTheProgramNeverWritesAreNotSet) {
  // Only the exact codes 0x03, 0x1A and 0x02 map to a parity; 0x1B, one off Even7, reads as
  // NotSet, so the match is on the whole byte, not on masked bits.
  const std::pair<std::uint8_t, core::Parity> cases[] = {
      {0x03, core::Parity::None8}, {0x1A, core::Parity::Even7}, {0x02, core::Parity::Ignore7},
      {0x00, core::Parity::NotSet}, {0x01, core::Parity::NotSet}, {0x1B, core::Parity::NotSet},
      {0xFF, core::Parity::NotSet}};
  for (const auto& [code, parity] : cases) {
    ConfigRecord record;
    record.set_byte(ConfigRecord::kFraming, code);
    EXPECT_EQ(record.parity(), parity) << int(code);
  }
}

TEST(ConfigRecord, OriginalsCountOneToFiveOrTen) {
  ConfigRecord record;
  // Stored 0 to 4 read as 1 to 5 and stored 9 as 10; other stored values are not exercised here.
  for (int stored : {0, 1, 2, 3, 4, 9}) {
    record.set_word(ConfigRecord::kJlaserOriginals, static_cast<std::uint16_t>(stored));
    EXPECT_EQ(record.jlaser_originals(), stored + 1);
  }
}

// A flag byte counts as set whatever its value, as long as it is not zero.
TEST(ConfigRecord, FlagsAreZeroOrNotZero) {
  ConfigRecord record;
  // Any non-zero byte sets a flag, so 7, 2 and 0x80 all count as set.
  record.set_byte(ConfigRecord::kNegative, 7);
  record.set_byte(ConfigRecord::kTwoPass, 2);
  record.set_byte(ConfigRecord::kScanNegative, 0x80);
  // These two bytes work the other way round: kTalkOff zero means voice on, and kBlipOff non-zero
  // means tones off.
  record.set_byte(ConfigRecord::kTalkOff, 0);
  record.set_byte(ConfigRecord::kBlipOff, 3);
  EXPECT_EQ(record.print_polarity(), core::Polarity::Negative);
  EXPECT_EQ(record.print_passes(), core::PrintPasses::Two);
  EXPECT_EQ(record.scan_polarity(), core::Polarity::Negative);
  EXPECT_TRUE(record.voice_on());
  EXPECT_FALSE(record.tones_on());
}

TEST(ConfigRecord, TextAttributeKeepsTheLowThreeBits) {
  ConfigRecord record;
  // 0x0D is binary 1101; only the low three bits 101, which is 5, are kept, and that decodes as
  // BlackOnWhiteAnd.
  record.set_word(ConfigRecord::kTextAttribute, 0x0D);
  EXPECT_EQ(record.text_attribute(), core::TextAttribute::BlackOnWhiteAnd);
}

}  // namespace
}  // namespace veldra
