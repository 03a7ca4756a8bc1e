// The print job's band loop and its endings, the print menu's one-byte
// actions, the serial set-up, the port output and the page rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/page_store.h"
#include "platform/memory.h"
#include "print/page_rows.h"
#include "print/print_engine.h"
#include "print_rig.h"

namespace veldra::test {
namespace {

using print::PrinterModel;
using print::PrintStatus;
using Bytes = std::vector<std::uint8_t>;

// Prints w by h from the page's top-left corner into memory and returns the whole stream, the
// reference that cut-off jobs are compared with. A status other than Done fails the test, but the
// bytes are still returned.
Bytes full_stream(const print::PrintSettings& s, const TestPage& page, std::uint32_t w, std::uint32_t h) {
  RangeRows rows(page, 0, 0);
  print::MemoryOutput out;
  EXPECT_EQ(print::print_range(s, rows, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), out),
            PrintStatus::Done);
  return out.bytes();
}

// A zero or negative width or height, or both, is refused before a single byte is sent, the
// keyboard is polled or a row is read.
TEST(PrintEngine, EmptyRangeSendsNothing) {
  TestPage page(4, 4);
  const std::pair<int, int> sizes[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -3}, {0, 0}};
  for (auto [w, h] : sizes) {
    RangeRows rows(page, 0, 0);
    RecordingOutput out;
    EXPECT_EQ(print::print_range(settings_for(PrinterModel::Hplj, 0, true, false), rows, w, h, out),
              PrintStatus::InvalidRange);
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_EQ(out.polls, 0);
    EXPECT_EQ(rows.calls, 0);
  }
}

// Passes are bands times strikes. Bj80 takes 16 rows in 2 bands and 17 rows in 3, so its band is 8
// rows, and 17 rows struck twice need 6 passes. HPLJ, RICOH and CANON LB send one pass per row
// even when struck twice.
TEST(PrintEngine, BandPassCounts) {
  struct Case {
    PrinterModel model;
    bool two;
    std::uint32_t h;
    std::uint32_t passes;
  };
  const Case cases[] = {
      {PrinterModel::Bj80, false, 1, 1},  {PrinterModel::Bj80, false, 16, 2},  {PrinterModel::Bj80, true, 16, 4},
      {PrinterModel::Bj80, true, 17, 6},  {PrinterModel::Gemini, false, 13, 3}, {PrinterModel::Oki, true, 14, 4},
      {PrinterModel::Nec, false, 25, 2},  {PrinterModel::Hplj, false, 9, 9},   {PrinterModel::Hplj, true, 9, 9},
      {PrinterModel::Ricoh, true, 5, 5}, {PrinterModel::CanonLb, true, 3, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(print::band_passes(settings_for(c.model, 0, true, c.two), c.h), c.passes)
        << model_id(c.model) << " H " << c.h;
  }
  // A band height of 0 in the record is taken as the model's own.
  print::PrintSettings s = settings_for(PrinterModel::Toshiba, 0, true, false);
  // A zero band height falls back to the model's own, 24 rows for TOSHIBA.
  s.band_height = 0;
  EXPECT_EQ(print::band_height(s), 24u);
}

// A step happens at each pass that begins with a multiple of 8 rows left. On HPLJ one row is one
// pass of 7 bytes after a 12-byte job start, so the byte count at a step tells which pass it came
// at.
TEST(PrintEngine, BusyIndicatorStepsOnEveryEighthRemainingPass) {
  TestPage page(1, 200);
  for (std::uint32_t h : {7u, 8u, 20u}) {
    RangeRows rows(page, 0, 0);
    RecordingOutput out;
    ASSERT_EQ(print::print_range(settings_for(PrinterModel::Hplj, 0, false, false), rows, 1, static_cast<int>(h), out),
              PrintStatus::Done);
    // Job start 12 bytes, each pass 1B 2A 62 30 31 57 + 1 byte. The passes
    // with 16 and 8 left are the (h-16+1)th and (h-8+1)th.
    std::vector<std::size_t> want;
    for (std::uint32_t remaining = h; remaining > 0; --remaining) {
      // For h = 20 the passes with 16 and 8 rows left are the 5th and 13th, whose first bytes are
      // at 12 + 7 * 4 = 40 and 12 + 7 * 12 = 96; h = 7 has no step.
      if (remaining % 8 == 0) want.push_back(12 + 7 * (h - remaining));
    }
    EXPECT_EQ(out.steps_at, want) << "H " << h;
  }
}

// Esc seen at poll n stops the job after exactly n polls, with the first n - 1 bytes of the full
// stream sent, so each poll comes before its byte. When n equals the stream's length, only the
// last byte is withheld.
TEST(PrintEngine, EscStopsTheJobBeforeTheByteItWasSeenAt) {
  TestPage page(3, 40);
  page.fill_random(1);
  for (PrinterModel m : all_models()) {
    const auto s = settings_for(m, 1, true, true);
    const Bytes whole = full_stream(s, page, 3, 30);
    for (long long at : {1LL, 2LL, 7LL, static_cast<long long>(whole.size() / 2), static_cast<long long>(whole.size())}) {
      RangeRows rows(page, 0, 0);
      RecordingOutput out;
      out.esc_at_poll = at;
      EXPECT_EQ(print::print_range(s, rows, 3, 30, out), PrintStatus::Aborted) << model_id(m) << " at " << at;
      ASSERT_EQ(out.bytes.size(), static_cast<std::size_t>(at - 1));
      EXPECT_TRUE(std::equal(out.bytes.begin(), out.bytes.end(), whole.begin()));
      EXPECT_EQ(out.polls, at);
    }
    // One poll per byte when nobody presses Esc.
    RangeRows rows(page, 0, 0);
    RecordingOutput out;
    ASSERT_EQ(print::print_range(s, rows, 3, 30, out), PrintStatus::Done);
    EXPECT_EQ(out.polls, static_cast<long long>(whole.size()));
    EXPECT_EQ(out.bytes, whole);
  }
}

// A write failing at index n leaves exactly the first n bytes accepted, and n = 0 means the first
// byte fails. The keyboard may have been polled for up to Sender::kPiece bytes beyond those
// written.
TEST(PrintEngine, FailedWriteEndsTheJob) {
  TestPage page(64, 64);
  page.fill_random(2);
  const auto s = settings_for(PrinterModel::Nec, 0, true, false);
  const Bytes whole = full_stream(s, page, 64, 64);
  for (long long at : {0LL, 3LL, 1000LL, static_cast<long long>(whole.size()) - 1}) {
    RangeRows rows(page, 0, 0);
    RecordingOutput out;
    out.fail_write_at = at;
    EXPECT_EQ(print::print_range(s, rows, 64, 64, out), PrintStatus::Aborted) << at;
    EXPECT_EQ(out.bytes.size(), static_cast<std::size_t>(at));
    EXPECT_EQ(out.bytes, Bytes(whole.begin(), whole.begin() + at));
    // Nothing more was offered after the failing write.
    EXPECT_EQ(out.puts_after_failure, 0);
    EXPECT_LE(out.polls, at + static_cast<long long>(print::Sender::kPiece));
  }
}

// For the three laser models a second strike adds nothing: the two-pass stream equals the one-pass
// stream.
TEST(PrintEngine, LaserModelsSendEachRowOnceWhateverTheStrikes) {
  TestPage page(5, 9);
  page.fill_random(4);
  for (PrinterModel m : {PrinterModel::Hplj, PrinterModel::Ricoh, PrinterModel::CanonLb}) {
    EXPECT_EQ(full_stream(settings_for(m, 2, true, true), page, 5, 9),
              full_stream(settings_for(m, 2, true, false), page, 5, 9))
        << model_id(m);
  }
}

// The expected stream is the job start, then each band's start, the w bytes of the band's first
// row and the band's end, then the job end.
TEST(PrintEngine, LaserBandsCarryEachRowByteForByte) {
  // The one-row bands against a stream put together here byte by byte:
  // random pages of odd widths (so the row encoder's wide steps leave odd
  // tails), ranges that start inside a line and run below the page's last
  // line, band heights that skip rows.
  struct Case {
    std::uint32_t page_width, page_lines, left, top, w, h;
    std::uint8_t band;
  };
  const Case cases[] = {
      {1, 3, 0, 0, 1, 5, 1},       {7, 9, 2, 1, 5, 12, 1},     {33, 20, 0, 0, 33, 20, 1},
      {65, 17, 1, 3, 63, 19, 1},   {130, 11, 3, 0, 127, 11, 2}, {1031, 6, 2, 2, 1029, 7, 1},
      {300, 40, 5, 7, 289, 30, 3},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    TestPage page(c.page_width, c.page_lines);
    page.fill_random(seed++);
    for (PrinterModel m : {PrinterModel::Hplj, PrinterModel::Ricoh, PrinterModel::CanonLb}) {
      for (bool neg : {true, false}) {
        auto s = settings_for(m, 3, neg, false);
        s.band_height = c.band;
        const print::PrinterDriver driver(m, 3, neg, c.w, c.h);
        Bytes want;
        driver.job_start(want);
        // Only the first row of each band is sent. With band 3 and h 30 the rows are 0, 3, ...,
        // 27, ten bands, and the rows between are skipped.
        for (std::uint32_t y = 0; y < c.h; y += c.band) {
          driver.band_start(want);
          const std::uint32_t line = c.top + y;
          for (std::uint32_t x = 0; x < c.w; ++x) {
            // Rows below the page are blank paper in either setting.
            const std::uint8_t v =
                line < c.page_lines ? page.bytes[std::size_t{line} * c.page_width + c.left + x] : 0;
            // Negative inverts only rows that exist; rows below the page stay 0, so they print as
            // blank paper in either setting.
            want.push_back(line < c.page_lines && neg ? static_cast<std::uint8_t>(~v) : v);
          }
          driver.band_end(want);
        }
        driver.job_end(want);
        // The printed range starts at left, top on the page, matching the indexing used to build
        // the expected bytes.
        RangeRows rows(page, c.left, c.top);
        print::MemoryOutput out;
        ASSERT_EQ(print::print_range(s, rows, static_cast<std::int32_t>(c.w), static_cast<std::int32_t>(c.h), out),
                  PrintStatus::Done);
        EXPECT_EQ(out.bytes(), want) << model_id(m) << " width " << c.w << " negative " << neg;
      }
    }
  }
}

TEST(PrintEngine, RowsBelowThePageAreBlankPaper) {
  // A page of one line of zeros: printed negative, that line is all dots;
  // the 23 rows below it, which the page does not have, are no dots.
  TestPage page(2, 1);
  for (bool neg : {true, false}) {
    // In the NEC stream, 3 bytes of job start and 5 of band start put the first pel column at byte
    // 8. Each column is 3 bytes for 24 rows, with row 0 in the high bit of the first byte.
    const Bytes s = full_stream(settings_for(PrinterModel::Nec, 0, neg, false), page, 2, 1);
    // Job start 3, band start 5, then 16 pel columns of 3 bytes.
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(s[8 + 3 * x], neg ? 0x80 : 0x00) << x;
      EXPECT_EQ(s[8 + 3 * x + 1], 0x00);
      EXPECT_EQ(s[8 + 3 * x + 2], 0x00);
    }
  }
  // TOSHIBA keeps its two high bits: they are not rows.
  const Bytes t = full_stream(settings_for(PrinterModel::Toshiba, 0, true, false), page, 2, 1);
  EXPECT_EQ(t[14], 0xE0);  // rows 0..5: row 0 is a dot, bits 7 and 6 set
  EXPECT_EQ(t[15], 0xC0);
}

// Each menu action sends its bytes, and Esc at the first poll aborts before any byte goes out.
TEST(PrintEngine, MenuActions) {
  struct Case {
    print::PrintAction action;
    Bytes bytes;
  };
  const Case cases[] = {{print::PrintAction::PageEject, {0x0C}},
                        {print::PrintAction::LineFeed, {0x0D, 0x0A}},
                        {print::PrintAction::Space, {0x20}}};
  for (const auto& c : cases) {
    RecordingOutput out;
    EXPECT_EQ(print::send_action(c.action, out), PrintStatus::Done);
    EXPECT_EQ(out.bytes, c.bytes);
    RecordingOutput esc;
    esc.esc_at_poll = 1;
    EXPECT_EQ(print::send_action(c.action, esc), PrintStatus::Aborted);
    EXPECT_TRUE(esc.bytes.empty());
  }
}

// In every case the parameter byte is the baud and framing codes joined: 0x80 and 0x03 give 0x83,
// and 0xE0 and 0x1A give 0xFA. COM1 to COM3 are serial ports 0 to 2, and LPT ports give no
// initialisation.
TEST(PrintEngine, SerialInitialisationByte) {
  struct Case {
    print::PrinterPort port;
    std::uint8_t baud;
    std::uint8_t framing;
    int serial;  // -1: a parallel port, nothing to initialise
    std::uint8_t parameters;
  };
  const Case cases[] = {
      {print::PrinterPort::Lpt1, 0xE0, 0x03, -1, 0},    {print::PrinterPort::Lpt3, 0xE0, 0x03, -1, 0},
      {print::PrinterPort::Com1, 0x00, 0x00, 0, 0x00},  {print::PrinterPort::Com1, 0x80, 0x03, 0, 0x83},
      {print::PrinterPort::Com2, 0xE0, 0x1A, 1, 0xFA},  {print::PrinterPort::Com3, 0xA0, 0x02, 2, 0xA2},
      {print::PrinterPort::Com2, 0xC0, 0x03, 1, 0xC3},
  };
  for (const auto& c : cases) {
    print::PrintSettings s;
    s.port = c.port;
    s.baud_code = c.baud;
    s.framing_code = c.framing;
    const auto init = print::serial_init(s);
    if (c.serial < 0) {
      EXPECT_FALSE(init.has_value());
    } else {
      ASSERT_TRUE(init.has_value());
      EXPECT_EQ(init->serial_port, c.serial);
      EXPECT_EQ(init->parameters, c.parameters);
    }
  }
}

// BIOS services that fail a given number of times in a row.
class FakePorts final : public print::PrinterPorts {
 public:
  // Records each call. While parallel_failures is above zero it answers fail_status and the byte
  // is not added to sent.
  std::uint8_t print_character(int printer, std::uint8_t byte) override {
    calls.push_back({printer, byte});
    if (parallel_failures > 0) {
      --parallel_failures;
      return fail_status;
    }
    sent.push_back(byte);
    return 0x90;  // selected, not busy
  }
  // Answers 0x80 without taking the byte while serial_timeout is set; otherwise it sends the byte
  // and answers 0x60.
  std::uint8_t send_character(int port, std::uint8_t byte) override {
    calls.push_back({port, byte});
    if (serial_timeout) return 0x80;
    sent.push_back(byte);
    return 0x60;
  }
  // Only records the port and the parameter byte.
  void initialise_serial(int port, std::uint8_t parameters) override { inits.push_back({port, parameters}); }

  int parallel_failures = 0;
  std::uint8_t fail_status = 0x01;
  bool serial_timeout = false;
  std::vector<std::pair<int, std::uint8_t>> calls;
  std::vector<std::pair<int, std::uint8_t>> inits;
  Bytes sent;
};

// Each status here counts as a failure, and the same byte is offered again. 127 failures and then
// a success end Done after 128 calls, the last carrying the space to printer 1. 128 failures abort
// after 128 calls.
TEST(PrintEngine, ParallelPortIsAskedAgainUpTo128Times) {
  for (std::uint8_t status : {std::uint8_t{0x01}, std::uint8_t{0x04}, std::uint8_t{0x20}, std::uint8_t{0x25}}) {
    FakePorts ports;
    ports.fail_status = status;
    ports.parallel_failures = 127;
    print::PortOutput out(ports, 1);
    EXPECT_EQ(print::send_action(print::PrintAction::Space, out), PrintStatus::Done);
    EXPECT_EQ(ports.calls.size(), 128u);
    EXPECT_EQ(ports.calls.back(), (std::pair<int, std::uint8_t>{1, 0x20}));

    FakePorts dead;
    dead.fail_status = status;
    dead.parallel_failures = 128;
    print::PortOutput out2(dead, 2);
    EXPECT_EQ(print::send_action(print::PrintAction::LineFeed, out2), PrintStatus::Aborted);
    EXPECT_EQ(dead.calls.size(), 128u);  // the CR only; the LF is never tried
  }
  // Other status bits (busy, acknowledge, selected) are not failures.
  FakePorts ports;
  // With 0xDA the fake does not add the byte to sent, yet the engine takes the first answer as
  // success and calls only once.
  ports.fail_status = 0xDA;
  ports.parallel_failures = 1000;
  print::PortOutput out(ports, 0);
  EXPECT_EQ(print::send_action(print::PrintAction::PageEject, out), PrintStatus::Done);
  EXPECT_EQ(ports.calls.size(), 1u);
}

TEST(PrintEngine, SerialTimeOutAbortsAtOnce) {
  FakePorts ports;
  print::PortOutput out(ports, 4);
  // Port 4 is COM2, and both bytes go out by send_character.
  EXPECT_EQ(print::send_action(print::PrintAction::LineFeed, out), PrintStatus::Done);
  EXPECT_EQ(ports.sent, (Bytes{0x0D, 0x0A}));
  EXPECT_EQ(ports.calls.front().first, 1);  // COM2 is serial port 1

  // The call log is cleared, so the count below covers only the print job on the same output.
  ports.serial_timeout = true;
  ports.calls.clear();
  TestPage page(2, 8);
  RangeRows rows(page, 0, 0);
  EXPECT_EQ(print::print_range(settings_for(PrinterModel::EscK, 0, true, false), rows, 2, 8, out),
            PrintStatus::Aborted);
  // A single timed-out byte aborts the job, with no retry as on the parallel port.
  EXPECT_EQ(ports.calls.size(), 1u);
}

// LPT2 gets no initialisation and the call returns false. COM3 is serial port 2 and receives 0xE0
// | 0x03 = 0xE3.
TEST(PrintEngine, InitialisesOnlySerialPorts) {
  FakePorts ports;
  print::PrintSettings s;
  s.port = print::PrinterPort::Lpt2;
  EXPECT_FALSE(print::initialise_serial_port(s, ports));
  EXPECT_TRUE(ports.inits.empty());
  s.port = print::PrinterPort::Com3;
  s.baud_code = 0xE0;
  s.framing_code = 0x03;
  EXPECT_TRUE(print::initialise_serial_port(s, ports));
  ASSERT_EQ(ports.inits.size(), 1u);
  EXPECT_EQ(ports.inits[0], (std::pair<int, std::uint8_t>{2, 0xE3}));
}

TEST(PrintEngine, PortOutputPollsTheKeyboard) {
  FakePorts ports;
  int checks = 0;
  // The check is true for its first two calls and false on the third, so exactly two bytes go out:
  // a false check ends the job before the next byte.
  print::PortOutput out(ports, 0, [&] { return ++checks < 3; });
  TestPage page(1, 8);
  RangeRows rows(page, 0, 0);
  EXPECT_EQ(print::print_range(settings_for(PrinterModel::Bj80, 0, true, false), rows, 1, 8, out),
            PrintStatus::Aborted);
  EXPECT_EQ(ports.sent, (Bytes{0x1B, 0x33}));
}

TEST(PrintEngine, PageRowsReadThePageStoreAcrossBlocks) {
  // 128-byte lines, 256 lines a block: a range that crosses from block 0
  // into block 1 and runs past the page's last line.
  platform::DosMemory memory(4 * core::PageStore::kBlockBytes);
  // An EMS driver with no pages, so the store holds only the three conventional blocks.
  platform::EmsDriver ems(0);
  core::PageStore store(ems);
  for (int b = 0; b < 3; ++b) store.add_conventional_block(memory.allocate(core::PageStore::kBlockBytes));
  store.set_width(128);
  store.clear();
  const std::uint32_t lines = store.length();
  // Three blocks of 256 lines of 128 bytes give 768 lines.
  ASSERT_EQ(lines, 768u);
  TestPage copy(128, lines);
  copy.fill_random(77);
  // The store's lines are filled from the copy, so both row sources hold the same page.
  for (std::uint32_t y = 0; y < lines; ++y)
    std::copy_n(copy.bytes.data() + 128 * y, 128, store.line(core::Cursor::One, y));

  for (auto [top, h] : {std::pair<std::uint32_t, std::uint32_t>{250, 20}, {760, 8}}) {
    for (PrinterModel m : {PrinterModel::Nec, PrinterModel::Hplj, PrinterModel::Gemini}) {
      const auto s = settings_for(m, 0, true, true);
      // PageRows reads 9 bytes from byte 5 of each line, and its streams must equal those printed
      // from the in-memory copy.
      print::PageRows page_rows(store, 5, top, 9);
      print::MemoryOutput a;
      ASSERT_EQ(print::print_range(s, page_rows, 9, static_cast<int>(h), a), PrintStatus::Done);
      RangeRows test_rows(copy, 5, top);
      print::MemoryOutput b;
      ASSERT_EQ(print::print_range(s, test_rows, 9, static_cast<int>(h), b), PrintStatus::Done);
      EXPECT_EQ(a.bytes(), b.bytes()) << model_id(m) << " top " << top;
    }
  }
  // From byte 120, a 16-byte row has only 8 bytes on a 128-byte line: those come from the page and
  // the other 8 are zero. A row at the page's line count is past the end and gives null.
  print::PageRows edge(store, 120, 0, 16);
  const std::uint8_t* r = edge.row(3);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(std::equal(r, r + 8, copy.bytes.data() + 3 * 128 + 120));
  EXPECT_TRUE(std::all_of(r + 8, r + 16, [](std::uint8_t v) { return v == 0; }));
  EXPECT_EQ(edge.row(lines), nullptr);
}

}  // namespace
}  // namespace veldra::test
