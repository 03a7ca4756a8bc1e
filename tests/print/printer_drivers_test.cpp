// The printer drivers: the sequences each model sends, the density choices,
// the column encodings read back by an independent decoder of each printer
// language, and netpbm's LaserJet and Epson writers as a second opinion.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "print/print_engine.h"
#include "print/printer_drivers.h"
#include "print_rig.h"
#include "../support/fixtures.h"

namespace veldra::test {
namespace {

using print::PrinterModel;
using print::PrintStatus;
using Bytes = std::vector<std::uint8_t>;

// Prints the range through RangeRows into a MemoryOutput and returns the stream. A status other
// than Done is reported but does not stop the test, so callers still get whatever bytes were
// produced.
Bytes print_page(const print::PrintSettings& s, const TestPage& page, std::uint32_t left, std::uint32_t top,
                 std::uint32_t w, std::uint32_t h) {
  RangeRows rows(page, left, top);
  print::MemoryOutput out;
  EXPECT_EQ(print::print_range(s, rows, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), out),
            PrintStatus::Done);
  return out.bytes();
}

// Joins the parts in the order given, so an expected stream can be written as job start, band
// start, data and endings side by side.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The characters' own byte values, with no terminator, for the decimal digits the drivers write as
// text.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ------------------------------------------------------------ decoded check

// Pins each model's graphics command drives, and the rows it moves the band
// by (the printer's manual values, not the driver table).
struct ModelShape {
  // Rows each graphics pass carries, as the decoder reports them in Pass::pins.
  int pins;
  // Rows the paper advances per band. Where it is smaller than pins, as for Gemini (8 and 6) and
  // OKI (8 and 7), the last pins of a pass print rows that the next band also prints.
  int band;
};
// Indexed by the model's enum value, so the entries go in PrinterModel order, the same order as
// model_id's table. Lasers are one row per pass and per band.
ModelShape shape_of(PrinterModel m) {
  static const ModelShape kShapes[] = {{8, 8}, {1, 1}, {1, 1},  {8, 8}, {8, 8}, {1, 1},
                                       {24, 24}, {8, 6}, {8, 7}, {6, 6}, {8, 8}, {24, 24}};
  return kShapes[static_cast<int>(m)];
}

// The density settings each model should show, as the printers' commands.
struct DensityView {
  std::vector<std::string> settings;  // expected at the start of Decoded::settings
  std::string command;                // every graphics pass's command ("" = not checked)
};
// d is the density index 0..5 and indexes every table here. For example, HPLJ at index 4 or 5
// falls back to "75". Ricoh's setting carries the width in pels (8*w) and the height in lines.
// Canon's carries the total byte count w*h, then w: 319 by 3300 gives 1052700.
DensityView density_view(PrinterModel m, int d, std::uint32_t w, std::uint32_t h) {
  const char* letters_k = "KLZZZZ";
  const char* letters_8510 = "NEQPPP";
  const char* letters_gemini = "KLyzzz";
  const char* hp_dpi[] = {"75", "100", "150", "300", "75", "75"};
  const int canon_dpi[] = {75, 100, 150, 300, 300, 300};
  const int ricoh_d[] = {1, 2, 3, 4, 4, 4};
  const char* centrx = "012222";
  switch (m) {
    case PrinterModel::Bj80:
      return {{"ESC 3 24"}, "ESC * " + std::to_string(d)};
    case PrinterModel::Hplj:
      return {{std::string("PCL *t") + hp_dpi[d] + "R", "PCL *r1A"}, "PCL *bW"};
    case PrinterModel::Ricoh:
      return {{"RICOH G 3 " + std::to_string(8 * w) + " " + std::to_string(h) + " " + std::to_string(ricoh_d[d])},
              "RICOH"};
    case PrinterModel::EscK:
      return {{"ESC A 8"}, std::string("ESC ") + letters_k[d]};
    case PrinterModel::Itoh8510:
      return {{"ESC T 16", std::string("ESC ") + letters_8510[d]}, "ESC S"};
    case PrinterModel::CanonLb:
      return {{"CANON " + std::to_string(w * h) + " " + std::to_string(w) + " " + std::to_string(canon_dpi[d])},
              "CANON"};
    case PrinterModel::Toshiba:
      return {{"ESC >", "ESC L 7"}, d < 2 ? "ESC ;" : "ESC GS"};
    case PrinterModel::Gemini:
      return {{"ESC 3 16"}, std::string("ESC ") + letters_gemini[d]};
    case PrinterModel::Oki:
      return {{"FS ETX"}, "ETX SO"};
    case PrinterModel::Centrx:
      return {{std::string("ESC % ") + centrx[d]}, "CR"};
    case PrinterModel::Proprt:
      return {{"ESC 3 24"}, std::string("ESC ") + letters_k[d]};
    case PrinterModel::Nec:
      return {{"ESC A 8"}, "FS Z"};
  }
  return {};
}

// Prints the range, reads the stream back and checks every dot of every
// pass against the page; then rebuilds the range's bits from the rows each
// band owns and compares them with the page.
void check_round_trip(PrinterModel m, int density, bool negative, bool two_pass, const TestPage& page,
                      std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h) {
  // Labels every failure below with the whole combination, since the random test runs many of them
  // through this one function.
  SCOPED_TRACE(std::string(model_id(m)) + " density " + std::to_string(density) + (negative ? " neg" : " pos") +
               (two_pass ? " two" : " one") + " W " + std::to_string(w) + " H " + std::to_string(h) + " top " +
               std::to_string(top));
  const Bytes stream = print_page(settings_for(m, density, negative, two_pass), page, left, top, w, h);
  printstream::Decoded dec;
  // A decoder that cannot parse the stream throws. The throw becomes a test failure, and FAIL
  // returns from this function before any dot is checked.
  try {
    dec = decode_stream(m, stream, w);
  } catch (const printstream::DecodeError& e) {
    FAIL() << "undecodable stream: " << e.what();
  }
  const ModelShape shape = shape_of(m);
  const bool laser = is_laser(m);
  // A laser sends one pass per line. A dot-matrix model sends ceil(h / band), so h = 25 with 8-row
  // bands gives 4 bands, and with Gemini's 6 rows gives 5.
  const std::uint32_t bands = laser ? h : (h + shape.band - 1) / shape.band;
  // Lasers ignore two_pass, which RicohEightyByHundred also shows through an unchanged stream
  // size.
  const bool twice = two_pass && !laser;
  ASSERT_EQ(dec.passes.size(), twice ? 2 * bands : bands);

  const DensityView view = density_view(m, density, w, h);
  ASSERT_GE(dec.settings.size(), view.settings.size());
  for (std::size_t i = 0; i < view.settings.size(); ++i) EXPECT_EQ(dec.settings[i], view.settings[i]);

  // Lines past the page's end read as blank paper in both modes, so negative printing does not ink
  // them. A dot is the page bit XOR negative.
  auto expected_dot = [&](std::uint32_t range_row, std::uint32_t x) {
    const std::uint32_t line = top + range_row;
    if (line >= page.lines) return false;  // no page there: blank paper
    return page.pel(8 * left + x, line) != negative;
  };

  // Every cell starts at 2, which matches neither 0 nor 1. Any range row that no band writes
  // therefore fails the comparison after the loop.
  std::vector<std::uint8_t> rebuilt(static_cast<std::size_t>(h) * 8 * w, 2);
  for (std::size_t i = 0; i < dec.passes.size(); ++i) {
    const auto& p = dec.passes[i];
    // With two passes, passes 2k and 2k+1 both belong to band k and must carry the same dots.
    const std::uint32_t band = static_cast<std::uint32_t>(twice ? i / 2 : i);
    ASSERT_EQ(p.columns, static_cast<int>(8 * w));
    ASSERT_EQ(p.pins, shape.pins);
    // Pass::line counts line feeds before the pass, which equals the band index.
    EXPECT_EQ(p.line, static_cast<int>(band)) << "pass " << i;
    EXPECT_EQ(p.command, view.command);
    for (int pin = 0; pin < p.pins; ++pin) {
      // The row within the range that this pin prints. With pins greater than band, the row may
      // lie past h or inside the next band; it is still checked against the page.
      const std::uint32_t row = band * shape.band + pin;
      for (int x = 0; x < p.columns; ++x) {
        ASSERT_EQ(p.at(pin, x), expected_dot(row, x)) << "pass " << i << " pin " << pin << " x " << x;
        // Only the rows a band owns, and only those inside the range, feed the rebuild. XOR with
        // negative undoes the inversion to recover the page bit.
        if (pin < shape.band && row < h) rebuilt[row * 8 * w + x] = p.at(pin, x) != negative;
      }
    }
  }
  // Each range pel must have been written once by its owning band and must equal the page.
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < 8 * w; ++x) {
      ASSERT_EQ(rebuilt[y * 8 * w + x], page.pel(8 * left + x, top + y) ? 1 : 0) << "range pel " << x << "," << y;
    }
  }
  // Dot-matrix models feed one line per band and one more at the job end
  // (OKI and CENTRX end with their own bytes instead).
  if (!laser) {
    // OKI and Centronics replace the closing line feed with their own end bytes, so they count one
    // feed per band only.
    const bool own_end = m == PrinterModel::Oki || m == PrinterModel::Centrx;
    EXPECT_EQ(dec.line_feeds, static_cast<int>(bands + (own_end ? 0 : 1)));
    if (m == PrinterModel::Oki) {
      EXPECT_EQ(dec.ending, "ETX STX RS");
    }
    if (m == PrinterModel::Centrx) {
      EXPECT_EQ(dec.ending, "2");
    }
  }
  if (m == PrinterModel::Hplj) {
    EXPECT_EQ(dec.ending, "PCL *rB &l0O");
  }
}

// Fixed seed, so failures repeat. Pages are 4..15 bytes by 3..62 lines. left and top leave room
// for at least one byte and one line, and w and h stay inside the page. Bands can still run past
// the last line.
TEST(PrinterDrivers, EveryModelReadsBackToTheRangeOnRandomRanges) {
  std::mt19937 gen(20240601);
  for (int trial = 0; trial < 6; ++trial) {
    const std::uint32_t pw = 4 + gen() % 12;
    const std::uint32_t lines = 3 + gen() % 60;
    TestPage page(pw, lines);
    page.fill_random(static_cast<std::uint32_t>(gen()));
    const std::uint32_t left = gen() % (pw - 1);
    const std::uint32_t w = 1 + gen() % (pw - left);
    const std::uint32_t top = gen() % (lines - 1);
    const std::uint32_t h = 1 + gen() % (lines - top);
    for (PrinterModel m : all_models()) {
      for (int d = 0; d < 6; ++d) {
        for (bool neg : {false, true}) {
          for (bool two : {false, true}) check_round_trip(m, d, neg, two, page, left, top, w, h);
        }
      }
    }
  }
}

TEST(PrinterDrivers, AllZeroAndAllOnePagesReadBack) {
  for (std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
    TestPage page(6, 30);
    std::fill(page.bytes.begin(), page.bytes.end(), fill);
    for (PrinterModel m : all_models()) {
      for (bool neg : {false, true}) check_round_trip(m, 3, neg, false, page, 1, 2, 5, 25);
    }
  }
}

// ------------------------------------------------------------ exact bytes

TEST(PrinterDrivers, NumberForms) {
  // Expected forms: plain decimal, zero-padded to at least four digits, and the LaserJet count
  // padded to at least two digits.
  struct Case {
    std::uint32_t value;
    const char* decimal;
    const char* four;
    const char* laserjet;
  };
  const Case cases[] = {{0, "0", "0000", "00"},     {5, "5", "0005", "05"},        {99, "99", "0099", "99"},
                        {100, "100", "0100", "0100"}, {128, "128", "0128", "0128"}, {8192, "8192", "8192", "8192"},
                        {1052700, "1052700", "1052700", "1052700"}};
  for (const auto& c : cases) {
    Bytes a, b, l;
    print::append_decimal(a, c.value);
    print::append_four_digits(b, c.value);
    print::append_laserjet_count(l, c.value);
    EXPECT_EQ(a, text(c.decimal));
    EXPECT_EQ(b, text(c.four));
    // The LaserJet form is compared only below 10000, so the 1052700 row tests just the other two
    // forms.
    if (c.value < 10000) {
      EXPECT_EQ(l, text(c.laserjet));
    }
  }
}

// Density indices 4 and 5 are the fifth and sixth choices, and both send *t75R like index 0. The
// zero page printed negative gives five 0xFF bytes. The count 5 is sent as "05".
TEST(PrinterDrivers, LaserJetBandStartForFiveBytesAndDensityFiveAndSix) {
  TestPage page(5, 1);
  for (int d : {4, 5}) {
    const Bytes s = print_page(settings_for(PrinterModel::Hplj, d, true, false), page, 0, 0, 5, 1);
    const Bytes want = cat({{0x0D, 0x1B, 0x2A, 0x74}, text("75"), {0x52, 0x1B, 0x2A, 0x72, 0x31, 0x41},
                            {0x1B, 0x2A, 0x62, 0x30, 0x35, 0x57},
                            Bytes(5, 0xFF),
                            {0x1B, 0x2A, 0x72, 0x42, 0x1B, 0x26, 0x6C, 0x30, 0x4F}});
    EXPECT_EQ(s, want);
  }
}

// Positive density 3 is 300 dpi. The 13-byte head is CR, ESC*t (3), "300", R, then ESC*r1A (5).
// Each row adds ESC*b03W (6) plus its 3 bytes, and the ending is 9 bytes.
TEST(PrinterDrivers, LaserJetFileIsTheSumOfSequencesAndRows) {
  TestPage page(3, 4);
  page.fill_random(7);
  const Bytes s = print_page(settings_for(PrinterModel::Hplj, 3, false, false), page, 0, 0, 3, 4);
  Bytes want = cat({{0x0D, 0x1B, 0x2A, 0x74}, text("300"), {0x52, 0x1B, 0x2A, 0x72, 0x31, 0x41}});
  for (int y = 0; y < 4; ++y) {
    want.insert(want.end(), {0x1B, 0x2A, 0x62, 0x30, 0x33, 0x57});
    want.insert(want.end(), page.bytes.begin() + 3 * y, page.bytes.begin() + 3 * y + 3);
  }
  want.insert(want.end(), {0x1B, 0x2A, 0x72, 0x42, 0x1B, 0x26, 0x6C, 0x30, 0x4F});
  EXPECT_EQ(s, want);
  EXPECT_EQ(s.size(), 13u + 4 * (6 + 3) + 9);
}

// The head holds 640 (8 * 80 pels) and 100 lines as text. The data follows as the page bytes
// inverted, with no band framing. The same size with two passes shows that Ricoh sends the data
// once.
TEST(PrinterDrivers, RicohEightyByHundred) {
  TestPage page(80, 100);
  page.fill_random(11);
  for (bool two : {false, true}) {
    const Bytes s = print_page(settings_for(PrinterModel::Ricoh, 0, true, two), page, 0, 0, 80, 100);
    const Bytes head = {0x1B, 0x12, 0x47, 0x33, 0x2C, 0x36, 0x34, 0x30, 0x2C, 0x31,
                        0x30, 0x30, 0x2C, 0x31, 0x2C, 0x2C, 0x40};
    ASSERT_EQ(s.size(), head.size() + 80 * 100) << (two ? "two passes" : "one pass");
    EXPECT_TRUE(std::equal(head.begin(), head.end(), s.begin()));
    for (std::size_t i = 0; i < 8000; ++i) ASSERT_EQ(s[head.size() + i], page.bytes[i] ^ 0xFF);
  }
}

// The 319 by 3300 all-zero page makes the head carry the seven-digit total 1052700, then 319 and
// 300. The data is the raw 319 * 3300 bytes.
TEST(PrinterDrivers, CanonLaserBeamSevenDigitTotal) {
  TestPage page(319, 3300);
  for (bool two : {false, true}) {
    const Bytes s = print_page(settings_for(PrinterModel::CanonLb, 3, false, two), page, 0, 0, 319, 3300);
    const Bytes head = {0x1B, 0x3B, 0x9B, 0x31, 0x30, 0x35, 0x32, 0x37, 0x30, 0x30, 0x3B,
                        0x33, 0x31, 0x39, 0x3B, 0x33, 0x30, 0x30, 0x3B, 0x2E, 0x72};
    ASSERT_EQ(s.size(), head.size() + 319u * 3300u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), s.begin()));
  }
}

TEST(PrinterDrivers, OkiSendsThreeTwice) {
  // Pel column 0 of the band: rows 0 and 1 clear, rows 2..7 set. Top row in
  // bit 0 assembles 0xFC; printed negative that is 0x03, sent as 03 03.
  TestPage page(1, 8);
  for (int r = 2; r < 8; ++r) page.bytes[r] = 0x80;
  // Range height 7, one OKI band. The seven clear columns assemble 0x00 and go out negative as
  // 0xFF; these are the Bytes(7, 0xFF) after the doubled 03.
  const Bytes s = print_page(settings_for(PrinterModel::Oki, 0, true, false), page, 0, 0, 1, 7);
  const Bytes want = cat({{0x1C, 0x03}, {0x03, 0x0E}, {0x03, 0x03}, Bytes(7, 0xFF), {0x0D, 0x0A}, {0x03, 0x02, 0x1E}});
  EXPECT_EQ(s, want);
}

// 9 bytes are 72 columns, and 40 lines in 6-row bands are 7 bands. Every data byte must lie in
// 0x20..0x5F, a span of 64 values, in both modes.
TEST(PrinterDrivers, CentronicsDataStaysInItsRange) {
  TestPage page(9, 40);
  page.fill_random(3);
  for (bool neg : {false, true}) {
    const Bytes s = print_page(settings_for(PrinterModel::Centrx, 2, neg, true), page, 0, 0, 9, 40);
    // Job start, then per band pass: CR, 72 data bytes [, LF after the second pass].
    ASSERT_EQ(Bytes(s.begin(), s.begin() + 3), (Bytes{0x1B, 0x25, 0x32}));
    std::size_t p = 3;
    for (int band = 0; band < 7; ++band) {
      for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(s[p++], 0x0D);
        for (int i = 0; i < 72; ++i, ++p) {
          ASSERT_GE(s[p], 0x20);
          ASSERT_LE(s[p], 0x5F);
        }
      }
      // With two passes, the band's CR LF comes once, after both passes.
      ASSERT_EQ(s[p++], 0x0D);
      ASSERT_EQ(s[p++], 0x0A);
    }
    ASSERT_EQ(s[p++], '2');
    EXPECT_EQ(p, s.size());
  }
}

// One 24-row band of 32 columns gives 128 data bytes, 4 per column. The size is 7 (job start) + 7
// (band start) + 128 + 2 (band end) + 2 (job end). The top two bits of each data byte are all set
// when negative and all clear otherwise.
TEST(PrinterDrivers, ToshibaHighBitsFollowNegativePrinting) {
  TestPage page(4, 24);
  page.fill_random(5);
  for (bool neg : {false, true}) {
    const Bytes s = print_page(settings_for(PrinterModel::Toshiba, 0, neg, false), page, 0, 0, 4, 24);
    const std::size_t data = 7 + 7;  // job start, band start CR ESC ; 0032
    ASSERT_EQ(s.size(), data + 4 * 32 + 2 + 2);
    EXPECT_EQ(Bytes(s.begin() + 7, s.begin() + data), (Bytes{0x0D, 0x1B, 0x3B, '0', '0', '3', '2'}));
    for (std::size_t i = data; i < data + 128; ++i) EXPECT_EQ(s[i] & 0xC0, neg ? 0xC0 : 0x00) << i;
  }
}

// A one-line range still prints a whole band over the blank page's rows. Data counts are 8 bytes
// for one byte per column, 32 for Toshiba and 24 for NEC. A Centronics blank is 0x20, not 0x00.
// Every model has CR LF between the data and its job end.
TEST(PrinterDrivers, SequencesOfTheDotMatrixModels) {
  // One blank byte column, one band, density index 2, positive.
  TestPage page(1, 24);
  struct Case {
    PrinterModel model;
    Bytes job_start;
    Bytes band_start;
    std::size_t data;
    Bytes job_end;
  };
  const Case cases[] = {
      {PrinterModel::Bj80, {0x1B, 0x33, 0x18}, {0x0D, 0x1B, 0x2A, 0x02, 0x08, 0x00}, 8, {0x0D, 0x0A}},
      {PrinterModel::EscK, {0x1B, 0x41, 0x08}, {0x0D, 0x1B, 0x5A, 0x08, 0x00}, 8, {0x0D, 0x0A}},
      {PrinterModel::Itoh8510, {0x1B, 0x54, 0x31, 0x36, 0x0D, 0x1B, 0x51, 0x0D}, {0x0D, 0x1B, 0x53, '0', '0', '0', '8'},
       8, {0x0D, 0x0A}},
      {PrinterModel::Toshiba, {0x1B, 0x3E, 0x0D, 0x1B, 0x4C, 0x30, 0x37}, {0x0D, 0x1B, 0x1D, '0', '0', '0', '8'}, 32,
       {0x0D, 0x0A}},
      {PrinterModel::Gemini, {0x1B, 0x33, 0x10}, {0x0D, 0x1B, 0x79, 0x08, 0x00}, 8, {0x0D, 0x0A}},
      {PrinterModel::Oki, {0x1C, 0x03}, {0x03, 0x0E}, 8, {0x03, 0x02, 0x1E}},
      {PrinterModel::Centrx, {0x1B, 0x25, 0x32}, {0x0D}, 8, {0x32}},
      {PrinterModel::Proprt, {0x1B, 0x33, 0x18}, {0x0D, 0x1B, 0x5A, 0x08, 0x00}, 8, {0x0D, 0x0A}},
      {PrinterModel::Nec, {0x1B, 0x41, 0x08}, {0x0D, 0x1C, 0x5A, 0x08, 0x00}, 24, {0x0D, 0x0A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(model_id(c.model));
    const Bytes s = print_page(settings_for(c.model, 2, false, false), page, 0, 0, 1, 1);
    const std::uint8_t blank = c.model == PrinterModel::Centrx ? 0x20 : 0x00;
    EXPECT_EQ(s, cat({c.job_start, c.band_start, Bytes(c.data, blank), {0x0D, 0x0A}, c.job_end}));
  }
}

// ESC K uses 8-row bands, so 16 lines are 2 bands of 16 columns. A band is 5 bytes of start plus
// 16 of data, copied whole for the second pass, then CR LF. The job ends with one more CR LF.
TEST(PrinterDrivers, TwoPassesStrikeEachBandTwiceBeforeItsBandEnd) {
  TestPage page(2, 16);
  page.fill_random(9);
  const print::PrintSettings s = settings_for(PrinterModel::EscK, 0, false, true);
  const Bytes stream = print_page(s, page, 0, 0, 2, 16);
  const Bytes one = print_page(settings_for(PrinterModel::EscK, 0, false, false), page, 0, 0, 2, 16);
  // One pass: job start (3), then per band 5 + 16 + 2, then 2.
  ASSERT_EQ(one.size(), 3u + 2 * 23 + 2);
  const Bytes band1(one.begin() + 3, one.begin() + 3 + 21);
  const Bytes band2(one.begin() + 26, one.begin() + 26 + 21);
  EXPECT_EQ(stream, cat({{0x1B, 0x41, 0x08}, band1, band1, {0x0D, 0x0A}, band2, band2, {0x0D, 0x0A}, {0x0D, 0x0A}}));
}

// Byte 9 is the first data byte, after the 3-byte job start and the 6-byte BJ80 band start.
TEST(PrinterDrivers, RowsBelowTheRangeArePrintedToTheBandsDepth) {
  // A range one line high still prints a whole 8-row band.
  TestPage page(1, 8);
  // Line r has only pel r set, so pel column j has only row j set.
  for (int r = 0; r < 8; ++r) page.bytes[r] = static_cast<std::uint8_t>(1u << (7 - r));  // a diagonal
  const Bytes s = print_page(settings_for(PrinterModel::Bj80, 0, false, false), page, 0, 0, 1, 1);
  // Pel column j has only row j set: top row in bit 7, so byte j = 0x80 >> j.
  const Bytes data(s.begin() + 9, s.begin() + 17);
  EXPECT_EQ(data, (Bytes{0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}));
}

// ------------------------------------------------------------ netpbm

struct Pbm {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rows;  // whole bytes per row
  // Rows are padded up to whole bytes, for example width 13 gives 2 bytes.
  int row_bytes() const { return (width + 7) / 8; }
  bool pel(int x, int y) const { return (rows[static_cast<std::size_t>(y) * row_bytes() + x / 8] >> (7 - x % 8)) & 1; }
};

// Parses only the binary P4 form and takes everything after the header as row data.
Pbm read_pbm(const Bytes& f) {
  // P4, width, height, one white-space byte, then the rows.
  Pbm p;
  std::size_t i = 2;
  // Skips blanks, tabs and line ends, then reads decimal digits. It returns 0 if none follow.
  auto number = [&] {
    while (i < f.size() && (f[i] == ' ' || f[i] == '\n' || f[i] == '\r' || f[i] == '\t')) ++i;
    int v = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') v = v * 10 + (f[i++] - '0');
    return v;
  };
  EXPECT_EQ(f[0], 'P');
  EXPECT_EQ(f[1], '4');
  p.width = number();
  p.height = number();
  // Steps over the one white-space byte that ends the header, so a first row byte that looks like
  // white space is kept.
  ++i;
  p.rows.assign(f.begin() + static_cast<std::ptrdiff_t>(i), f.end());
  // The data must be exactly row_bytes by height, with nothing trailing.
  EXPECT_EQ(p.rows.size(), static_cast<std::size_t>(p.row_bytes() * p.height));
  return p;
}

TEST(PrinterDrivers, LaserJetMatchesNetpbm) {
  const Pbm pbm = read_pbm(read_fixture("print/netpbm/text.pbm"));
  // A width that is a multiple of 8 lets the PBM rows serve directly as TestPage bytes with no
  // padding pels.
  ASSERT_EQ(pbm.width % 8, 0);
  const auto theirs = printstream::decode_pcl(read_fixture("print/netpbm/text.lj"));
  ASSERT_EQ(theirs.passes.size(), static_cast<std::size_t>(pbm.height));

  // Our LaserJet stream of the same picture, positive (a set bit is a dot,
  // as a PBM's 1 is black) at 150 dpi, as pbmtolj was asked.
  TestPage page(static_cast<std::uint32_t>(pbm.row_bytes()), static_cast<std::uint32_t>(pbm.height));
  page.bytes = pbm.rows;
  // Positive density index 2 is 150 dpi, the resolution the netpbm file was made with.
  const auto ours = printstream::decode_pcl(
      print_page(settings_for(PrinterModel::Hplj, 2, false, false), page, 0, 0, page.width, page.lines));
  ASSERT_EQ(ours.passes.size(), theirs.passes.size());
  // The same resolution and raster start, and the same end of graphics.
  for (const char* cmd : {"PCL *t150R", "PCL *r1A"}) {
    EXPECT_NE(std::find(theirs.settings.begin(), theirs.settings.end(), cmd), theirs.settings.end()) << cmd;
    EXPECT_NE(std::find(ours.settings.begin(), ours.settings.end(), cmd), ours.settings.end()) << cmd;
  }
  // Only the start of the ending is compared, since the two writers may differ after the end of
  // raster graphics.
  EXPECT_EQ(ours.ending.rfind("PCL *rB", 0), 0u);
  for (int y = 0; y < pbm.height; ++y) {
    const auto& t = theirs.passes[y];
    const auto& o = ours.passes[y];
    // pbmtolj leaves out blank bytes at the right of a row.
    ASSERT_LE(t.columns, o.columns);
    for (int x = 0; x < pbm.width; ++x) {
      // Columns past the end of a trimmed netpbm row count as no dot.
      const bool their_dot = x < t.columns && t.at(0, x);
      ASSERT_EQ(their_dot, pbm.pel(x, y)) << x << "," << y;
      ASSERT_EQ(o.at(0, x), pbm.pel(x, y)) << x << "," << y;
    }
  }
}

TEST(PrinterDrivers, EpsonStyleMatchesNetpbm) {
  const Pbm pbm = read_pbm(read_fixture("print/netpbm/text.pbm"));
  const auto theirs = printstream::decode_escp(read_fixture("print/netpbm/text.epson"));
  // pbmtoepson -dpi=120: ESC A 8 line spacing, ESC * 1 graphics, 8-row
  // bands; a band with no dots is only a line feed.
  const std::size_t bands = static_cast<std::size_t>((pbm.height + 7) / 8);
  EXPECT_EQ(theirs.line_feeds, static_cast<int>(bands));
  EXPECT_EQ(theirs.settings.front(), "ESC A 8");
  // Maps each band to netpbm's pass for it. Bands netpbm sent only as a line feed stay null.
  std::vector<const printstream::Pass*> their_band(bands, nullptr);
  for (const auto& p : theirs.passes) {
    ASSERT_LT(static_cast<std::size_t>(p.line), bands);
    their_band[p.line] = &p;
  }

  TestPage page(static_cast<std::uint32_t>(pbm.row_bytes()), static_cast<std::uint32_t>(pbm.height));
  page.bytes = pbm.rows;
  // BJ80 at density index 1 is ESC * 1, the same graphics command.
  const auto bj80 = printstream::decode_escp(
      print_page(settings_for(PrinterModel::Bj80, 1, false, false), page, 0, 0, page.width, page.lines));
  // ESC K sets the same ESC A 8 spacing as pbmtoepson.
  const auto esck = printstream::decode_escp(
      print_page(settings_for(PrinterModel::EscK, 0, false, false), page, 0, 0, page.width, page.lines));
  EXPECT_EQ(esck.settings.front(), "ESC A 8");
  ASSERT_EQ(bj80.passes.size(), bands);
  ASSERT_EQ(esck.passes.size(), bands);
  int compared = 0;
  for (std::size_t i = 0; i < bands; ++i) {
    EXPECT_EQ(bj80.passes[i].command, "ESC * 1");
    EXPECT_EQ(bj80.passes[i].line, static_cast<int>(i));
    ASSERT_EQ(bj80.passes[i].columns, pbm.width);
    const printstream::Pass* t = their_band[i];
    // A band netpbm skipped has no dots in the picture, so our pass for it must be all zero.
    if (t == nullptr) {
      // Skipped by netpbm: ours prints it without a dot.
      EXPECT_TRUE(std::all_of(bj80.passes[i].dot.begin(), bj80.passes[i].dot.end(), [](auto v) { return v == 0; }));
      continue;
    }
    ++compared;
    EXPECT_EQ(t->command, "ESC * 1");
    ASSERT_EQ(t->columns, pbm.width);
    // Dot for dot, the rows below the picture blank in both.
    EXPECT_EQ(bj80.passes[i].dot, t->dot) << "band " << i;
    EXPECT_EQ(esck.passes[i].dot, t->dot) << "band " << i;
    for (int pin = 0; pin < 8; ++pin) {
      const int y = static_cast<int>(8 * i) + pin;
      // Checks netpbm's own pass against the picture, so agreement means both streams are right,
      // not that they share a fault.
      for (int x = 0; x < pbm.width; ++x) ASSERT_EQ(t->at(pin, x), y < pbm.height && pbm.pel(x, y));
    }
  }
  // At least two bands must have had dots, so the comparison cannot pass on an all-blank picture.
  EXPECT_GE(compared, 2);
}

}  // namespace
}  // namespace veldra::test
