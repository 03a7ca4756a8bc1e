// CONFIG.VX: read once at start-up over the built-in settings, written by
// KEEP, shown by DISPLAY; and the JLASER settings shown by SHOW. Damaged
// and foreign files must not stop the program.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../support/settings_rig.h"

namespace veldra {
namespace {

using test_support::MenuTable;
using test_support::ProgramInside;
using test_support::ScratchDir;
using test_support::ScreenReader;

// Width of every padded display line; the two rule lines are this many copies of one character, so
// changing it moves all expected lines at once.
constexpr std::size_t kDisplayWidth = 49;
// Key text chained after each setting's <Enter>, so that the next keys_to path starts from the
// root menu, as keys_to paths are written.
constexpr const char* kToRoot = "<F10> \"/\" ";

// A line of a display: text padded to a width, with values put in at
// columns.
std::string display_line(std::string text, std::initializer_list<std::pair<std::size_t, std::string>> fields = {},
                         std::size_t width = kDisplayWidth) {
  // Pads short text with blanks (or cuts long text) before fields go in. For example, "Printer
  // Model:" (14 characters) becomes 49, and a 22-character model written at column 18 fills
  // columns 18 to 39, leaving blanks after it.
  text.resize(width, ' ');
  // replace overwrites exactly value.size() characters; a value running past the width would
  // lengthen the line. The Parity line fits exactly: baud at column 36 plus 13 characters ends at
  // 49.
  for (const auto& [column, value] : fields) text.replace(column, value.size(), value);
  return text;
}

// Defaults are the texts of the built-in settings; a test changes only the fields its scenario
// changes. Trailing blanks in parity and baud are part of the field, so a shorter value still
// blanks what a longer one covered.
struct DisplayValues {
  std::string model = "  BJ80 or IBM graphics";
  std::string port = "LPT1 selected";
  std::string density = "Lowest Print Density";
  std::string parity = "Parity not set     ";
  std::string baud = "Not set      ";
  std::string negative = "Negative (normal)";
  std::string mode = "12";
  std::string width = "Virtual page size 1024";
  std::string breakpoint = "Break points cleared";
  std::string voice = " ***OFF***";
  std::string attribute = "White on Black";
  std::string scale = "Scale set to NORMAL";
};

// Fifteen lines: title, rule, five printer lines, rule, five miscellaneous lines. Index 6 is the
// Parity/Baud line that the foreign-code test compares on its own. The title is not padded because
// display_of trims it.
std::vector<std::string> expected_display(const DisplayValues& v) {
  const std::string rule(kDisplayWidth, '\xC4');
  return {
      "           CONFIGURATION OPTIONS DISPLAY",
      rule,
      display_line("        Printer Setup Information"),
      display_line("Printer Model:", {{18, v.model}}),
      display_line("Printer Port:", {{18, v.port}}),
      display_line("Printer Density:", {{18, v.density}}),
      display_line("Parity:", {{8, v.parity}, {30, "Baud:"}, {36, v.baud}}),
      display_line("Negative/Positive:", {{18, v.negative}}),
      rule,
      display_line("         Miscellaneous Options"),
      display_line("Video Mode:", {{12, v.mode}, {15, "Page width:"}, {27, v.width}}),
      display_line("Breakpoint:", {{12, v.breakpoint}}),
      display_line("Voice:", {{12, v.voice}}),
      display_line("Type Attribute:", {{17, v.attribute}}),
      display_line("Character Scale:", {{17, v.scale}}),
  };
}

// The display's lines; the title line is compared without trailing blanks.
std::vector<std::string> display_of(ProgramInside& program) {
  std::vector<std::string> lines = test_support::lines_of(program.app->settings().display_text());
  // On an all-blank title, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
  // is erased. The empty check keeps lines[0] from being read on an empty display.
  if (!lines.empty()) lines[0].erase(lines[0].find_last_not_of(' ') + 1);
  return lines;
}

// The lines (without trailing blanks) that the screen does not show.
std::vector<std::string> lines_not_on_screen(ProgramInside& program, const std::vector<std::string>& lines) {
  // One render serves every line, so all lines are checked against the same frame.
  const ScreenReader screen(test_support::bitmap_of(program.machine->video.render()));
  std::vector<std::string> missing;
  for (std::string line : lines) {
    // Trailing blanks are dropped so that the screen search needs no padding.
    line.erase(line.find_last_not_of(' ') + 1);
    if (!screen.shows(line)) missing.push_back(line);
  }
  return missing;
}

TEST(ConfigFile, WithoutAFileDisplayShowsTheBuiltInSettings) {
  ScratchDir dir;
  ProgramInside program(dir.path());
  std::vector<std::string> missing;
  // The callback runs when the script reaches <Snap display>, while the display is on the screen.
  program.at("display", [&] { missing = lines_not_on_screen(program, expected_display({})); });
  ASSERT_EQ(program.run(MenuTable::get().keys_to("ENVIRN/CONFIG/DISPLAY") + "<Snap display>"), 3);
  // A count of one shows the snap point was reached, so an empty missing list is not empty only
  // because the callback never ran.
  EXPECT_EQ(program.checks_run, 1);
  EXPECT_EQ(missing, std::vector<std::string>{}) << "lines of the display not on the screen";
  EXPECT_EQ(display_of(program), expected_display({}));
  EXPECT_FALSE(std::filesystem::exists(dir / "CONFIG.VX")) << "only KEEP writes the file";
}

TEST(ConfigFile, KeepWritesTheWholeRecordWithTheScreenMode) {
  ScratchDir dir;
  // With no CONFIG.VX there is no overwrite question, so KEEP alone writes.
  const auto run = test_support::run_script(dir.path(), MenuTable::get().keys_to("ENVIRN/CONFIG/KEEP"), {"--ems", "0"});
  ASSERT_EQ(run.status, 3) << run.errors;
  std::vector<std::uint8_t> expected = test_support::default_record();
  // Byte 12 holds the screen mode. The written mode is 12h, which DISPLAY shows as "12" in the
  // default Video Mode field.
  expected[12] = 0x12;
  const auto written = test_support::read_bytes(dir / "CONFIG.VX");
  EXPECT_EQ(written, expected) << test_support::record_differences(expected, written);
}

TEST(ConfigFile, KeptLaserJetIsThePrinterAfterARestart) {
  ScratchDir dir;
  const MenuTable& table = MenuTable::get();
  const auto run = test_support::run_script(
      dir.path(),
      table.keys_to("ENVIRN/CONFIG/PRINTER/MODEL/LASER/HPLJ") + "<Enter> " + kToRoot + table.keys_to("ENVIRN/CONFIG/KEEP"),
      {"--ems", "0"});
  ASSERT_EQ(run.status, 3) << run.errors;
  const auto file = test_support::read_bytes(dir / "CONFIG.VX");
  ASSERT_EQ(file.size(), 1024u);
  // The length is given because the header holds NUL bytes; a plain literal would stop at the
  // first one.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 6), std::string("VDX\0\x02\0", 6));
  EXPECT_EQ(test_support::word_at(file, 86), 1) << "printer model";
  EXPECT_EQ(file[79], 1) << "band height";

  // A second program in the same directory reads the kept file at start-up; the empty script only
  // starts it.
  ProgramInside again(dir.path());
  ASSERT_EQ(again.run(""), 3);
  DisplayValues values;
  values.model = "Hewlett Packard LaserJet";
  // Only the model line differs from the built-in display.
  EXPECT_EQ(display_of(again), expected_display(values));
}

TEST(ConfigFile, KeptScreenModeIsEnteredAtTheNextStart) {
  ScratchDir dir;
  const MenuTable& table = MenuTable::get();
  {
    // The inner scope ends this program before the file is read and the next program starts in the
    // same directory.
    ProgramInside program(dir.path());
    // A screen mode leaf ends in VIEW mode.
    ASSERT_EQ(program.run(table.keys_to("ENVIRN/CONFIG/SCREEN/IBM/EGA/MONO") + "\"/\" " +
                          table.keys_to("ENVIRN/CONFIG/KEEP")),
              3);
    ASSERT_EQ(program.app->screen().mode_id, 0x0F);
  }
  // at() throws on a file shorter than 13 bytes, so a short file fails the test instead of reading
  // past the end.
  EXPECT_EQ(test_support::read_bytes(dir / "CONFIG.VX").at(12), 0x0F);
  ProgramInside again(dir.path());
  ASSERT_EQ(again.run(""), 3);
  EXPECT_EQ(again.app->screen().mode_id, 0x0F);
  DisplayValues values;
  values.mode = "0F";
  EXPECT_EQ(display_of(again), expected_display(values));
}

TEST(ConfigFile, DisplayBlanksAFieldBeforeNamingTheNewValue) {
  ScratchDir dir;
  const MenuTable& table = MenuTable::get();
  ProgramInside program(dir.path());
  // HPLJ is chosen before RICOH so that the longer LaserJet name (24 characters) is on the display
  // first. The padded expected line then demands blanks over the nine columns the 15-character
  // Ricoh name no longer covers.
  ASSERT_EQ(program.run(table.keys_to("ENVIRN/CONFIG/PRINTER/MODEL/LASER/HPLJ") + "<Enter> " + kToRoot +
                        table.keys_to("ENVIRN/CONFIG/PRINTER/MODEL/LASER/RICOH") + "<Enter> " + kToRoot +
                        table.keys_to("ENVIRN/CONFIG/PRINTER/PORT/COM/BAUD/9600") + "<Enter> " + kToRoot +
                        table.keys_to("ENVIRN/CONFIG/PRINTER/PORT/COM/PARITY/E,7,1") + "<Enter> " + kToRoot +
                        table.keys_to("ENVIRN/CONFIG/PRINTER/PORT/COM/2") + "<Enter> " + kToRoot +
                        table.keys_to("ENVIRN/CONFIG/PRINTER/NEGATE/POSIT") + "<Enter> " + kToRoot +
                        table.keys_to("ENVIRN/CONFIG/TALK/NO") + "<Enter> " + kToRoot +
                        table.keys_to("ENVIRN/BREAK/4") + "<Enter> " + kToRoot +
                        table.keys_to("DRAW/TEXT/SCALE/4") + "<Enter> " + kToRoot +
                        table.keys_to("ENVIRN/CONFIG/VIRT/2048") + "<Enter> " + kToRoot),
            3);
  DisplayValues values;
  values.model = "  Ricoh LP4080R";
  values.port = "COM2 selected";
  values.parity = "Parity = EVEN,7,1  ";
  values.baud = "9600 baud set";
  values.negative = "Positive (inverse of screen)";
  values.breakpoint = "Break point 4 set";
  values.voice = " ***ON****";
  values.scale = "Scale set to QUAD";
  values.width = "Virtual page size 2048";
  EXPECT_EQ(display_of(program), expected_display(values));
}

TEST(ConfigFile, DisplayNamesEveryDensityAndAttribute) {
  const char* densities[] = {"Lowest Print Density", "Medium Print Density", "High Print Density",
                             "Higher Print Density", "Even Higher Print Density", "Highest Print Density"};
  const char* attributes[] = {"White on Black",       "Black on White",       "White on Black - OR",
                              "Black on White - OR",  "White on Black - AND", "Black on White - AND",
                              "White on Black - XOR", "Black on White - XOR"};
  // Eight runs cover all eight attributes, while i % 6 walks densities 0 to 5 and then 0 and 1
  // again. Each run gets a fresh directory and program, so no record carries over.
  for (int i = 0; i < 8; ++i) {
    ScratchDir dir;
    std::vector<std::uint8_t> record = test_support::default_record();
    // Byte 85 selects the density and word 6 the type attribute.
    record[85] = static_cast<std::uint8_t>(i % 6);
    test_support::set_word(record, 6, static_cast<std::uint16_t>(i));
    test_support::write_bytes(dir / "CONFIG.VX", record);
    ProgramInside program(dir.path());
    ASSERT_EQ(program.run(""), 3);
    DisplayValues values;
    values.density = densities[i % 6];
    values.attribute = attributes[i];
    EXPECT_EQ(display_of(program), expected_display(values)) << "density " << i % 6 << ", attribute " << i;
  }
}

// Codes the program never writes: baud and parity are the two fields that
// name them "not set".
TEST(ConfigFile, DisplayNamesForeignBaudAndParityCodesNotSet) {
  // Pairs of baud byte (offset 8) and framing byte (offset 84), none of them a code the program
  // writes itself.
  const std::pair<std::uint8_t, std::uint8_t> codes[] = {{0x01, 0x01}, {0x40, 0x04}, {0x7F, 0x1B}, {0x20, 0xFF}};
  for (const auto& [baud, framing] : codes) {
    ScratchDir dir;
    std::vector<std::uint8_t> record = test_support::default_record();
    record[8] = baud;
    record[84] = framing;
    test_support::write_bytes(dir / "CONFIG.VX", record);
    ProgramInside program(dir.path());
    ASSERT_EQ(program.run(""), 3);
    const auto lines = display_of(program);
    // The size is checked first so that a short display fails here instead of indexing lines[6]
    // out of range.
    ASSERT_EQ(lines.size(), 15u);
    // Only the Parity/Baud line is compared, against the built-in "Parity not set" and "Not set"
    // texts.
    EXPECT_EQ(lines[6], expected_display({})[6]) << "baud code " << int(baud) << ", framing " << int(framing);
  }
}

TEST(ConfigFile, DisplayNamesBaudByTheTopThreeBits) {
  // Only bits 7 to 5 count: 0x80 (100xxxxx) and 0x9F (10011111) both give 1200, 0xA0 (101) gives
  // 2400, 0xC5 (110) gives 4800, and 0xE0 and 0xFF (111) give 9600.
  const std::pair<std::uint8_t, const char*> codes[] = {
      {0x80, "1200 baud set"}, {0x9F, "1200 baud set"}, {0xA0, "2400 baud set"}, {0xC5, "4800 baud set"},
      {0xE0, "9600 baud set"}, {0xFF, "9600 baud set"}};
  for (const auto& [code, name] : codes) {
    ScratchDir dir;
    std::vector<std::uint8_t> record = test_support::default_record();
    record[8] = code;
    test_support::write_bytes(dir / "CONFIG.VX", record);
    ProgramInside program(dir.path());
    ASSERT_EQ(program.run(""), 3);
    DisplayValues values;
    values.baud = name;
    EXPECT_EQ(display_of(program), expected_display(values)) << "baud code " << int(code);
  }
}

TEST(ConfigFile, ShowNamesTheJlaserSettings) {
  ScratchDir dir;
  const MenuTable& table = MenuTable::get();
  ProgramInside program(dir.path());
  std::vector<std::string> missing;
  // The expected text is read at snap time, while SHOW is on the screen, and each of its lines is
  // looked for there.
  program.at("show", [&] { missing = lines_not_on_screen(program, test_support::lines_of(program.app->settings().jlaser_text())); });
  ASSERT_EQ(program.run(table.keys_to("SCAN/NEWJL/DEFAULT/ORIG/TEN") + "<Enter> " + kToRoot +
                        table.keys_to("SCAN/NEWJL/DEFAULT/RESOL/B12Cx6C") + "<Enter> " + kToRoot +
                        table.keys_to("SCAN/NEWJL/DEFAULT/TRAY/UPPER") + "<Enter> " + kToRoot +
                        table.keys_to("SCAN/NEWJL/DEFAULT/PAPER/NEWSLET") + "<Enter> " + kToRoot +
                        table.keys_to("SCAN/NEWJL/DEFAULT/SHOW") + "<Snap show> <Enter>"),
            3);
  EXPECT_EQ(missing, std::vector<std::string>{}) << "lines of the settings not on the screen";
  // The JLASER lines are padded to 38, not the display's 49. The paper field starts at column 9,
  // and its 24 characters end at 33.
  const std::vector<std::string> expected = {
      display_line("      Current JLASER Settings", {}, 38),
      display_line("Resolution:", {{11, "1200 x 600     "}}, 38),
      display_line("Tray:", {{11, "Upper tray "}}, 38),
      display_line("Originals:", {{11, "Print 10 copies"}}, 38),
      display_line("Paper:", {{9, "Newspaper size 13 x 21.5"}}, 38),
      "     PRESS ANY KEY TO CONTINUE",
  };
  EXPECT_EQ(test_support::lines_of(program.app->settings().jlaser_text()), expected);
  // The TEN originals setting is stored in word 827 as 9, not 10.
  EXPECT_EQ(program.app->config().word(827), 9) << "TEN is kept as 9";
  // Five blips: one for each of the four settings chosen and one for SHOW.
  EXPECT_EQ(program.sounds.count("blip"), 5) << "four settings notices and SHOW";
}

// KEEP when CONFIG.VX is there: the question, then N keeps the file (four
// blops, KEEP stays highlighted) and Y writes it.
TEST(ConfigFile, KeepAsksBeforeWritingOverTheFile) {
  const MenuTable& table = MenuTable::get();
  std::vector<std::uint8_t> original = test_support::default_record();
  // A byte outside every named field must come back unchanged when the file is written over.
  original[900] = 0x5A;  // reserved bytes are carried along
  test_support::set_word(original, 86, 2);

  // Lower-case n is checked as well as N; each answer gets a fresh directory holding the same
  // original file.
  for (const char* answer : {"N", "n", "Y"}) {
    SCOPED_TRACE(std::string("answer ") + answer);
    const bool yes = answer[0] == 'Y';
    ScratchDir dir;
    test_support::write_bytes(dir / "CONFIG.VX", original);
    const auto run = test_support::run_script(
        dir.path(),
        table.keys_to("ENVIRN/CONFIG/KEEP") + "<Snap question.pbm> \"x\" \"" + answer + "\" <Snap after.pbm>",
        {"--ems", "0", "--sound-log", "sounds.txt"});
    ASSERT_EQ(run.status, 3) << run.errors;

    const auto question = test_support::read_pbm(dir / "question.pbm");
    ASSERT_TRUE(question);
    EXPECT_TRUE(ScreenReader(*question).shows("CONFIG.VX already exists. Write over it? (y/n)"));

    std::vector<std::uint8_t> expected = original;
    // Writing over changes only the screen-mode byte; the rest of the record, reserved byte
    // included, is what was read at start-up.
    if (yes) expected[12] = 0x12;
    const auto file = test_support::read_bytes(dir / "CONFIG.VX");
    EXPECT_EQ(file, expected) << test_support::record_differences(expected, file);
    // Declining gives four blops; writing gives no sound.
    EXPECT_EQ(test_support::read_text(dir / "sounds.txt"), yes ? "" : "blop\nblop\nblop\nblop\n");

    const auto after = test_support::read_pbm(dir / "after.pbm");
    ASSERT_TRUE(after);
    const ScreenReader screen(*after);
    if (yes) {
      EXPECT_TRUE(screen.inverted(0, 0, "CONFIG ", 0, 13)) << "a written file leaves the CONFIG menu";
    } else {
      // KEEP is looked for inverted at x = 4 * 64 = 256 pels on the top line.
      EXPECT_TRUE(screen.inverted(4 * 64, 0, "KEEP   ", 0, 13)) << "CONFIG again with KEEP highlighted";
    }
    // In every case the directory ends with no .tmp file, written or not.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST(ConfigFile, KeepThatCannotWriteBlopsFourTimes) {
  ScratchDir dir;
  // A directory in the file's place makes the write fail, giving the four-blop path without a
  // question. The directory must survive.
  std::filesystem::create_directory(dir / "CONFIG.VX");
  const auto run = test_support::run_script(dir.path(), MenuTable::get().keys_to("ENVIRN/CONFIG/KEEP"),
                                            {"--ems", "0", "--sound-log", "sounds.txt"});
  ASSERT_EQ(run.status, 3) << run.errors;
  EXPECT_EQ(test_support::read_text(dir / "sounds.txt"), "blop\nblop\nblop\nblop\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "CONFIG.VX"));
}

// A 100-byte file fills only the record's first 100 bytes; the rest keep their built-in values,
// both in memory and in what KEEP writes back.
TEST(ConfigFile, ShortFileReplacesOnlyItsOwnBytes) {
  ScratchDir dir;
  std::vector<std::uint8_t> start = test_support::default_record();
  test_support::set_word(start, 86, 2);  // Ricoh
  start[79] = 1;
  start[8] = 0xC0;                        // 4800 baud
  test_support::set_word(start, 88, 2);  // double scale
  start[90] = 0;                          // talking
  test_support::set_word(start, 91, 256);
  // Seven letters at bytes 93 to 99 run into the file's end, and are read back as macro 1,
  // "ABCDEFG".
  for (int i = 0; i < 7; ++i) start[93 + i] = static_cast<std::uint8_t>('A' + i);  // macro 1, cut short
  start.resize(100);
  test_support::write_bytes(dir / "CONFIG.VX", start);

  ProgramInside program(dir.path());
  // The file exists, so KEEP asks; "y" writes over it.
  ASSERT_EQ(program.run(MenuTable::get().keys_to("ENVIRN/CONFIG/KEEP") + "\"y\""), 3);
  std::vector<std::uint8_t> expected = test_support::default_record();
  // Expected record: the file's 100 bytes over the default record, then the screen mode KEEP
  // stores.
  std::copy(start.begin(), start.end(), expected.begin());
  expected[12] = 0x12;
  const auto written = test_support::read_bytes(dir / "CONFIG.VX");
  EXPECT_EQ(written, expected) << test_support::record_differences(expected, written);

  EXPECT_EQ(program.app->config().macro(1), "ABCDEFG");
  // Width word 256 is kept as 256 yet shown as a 2048-pel page, the same 256-to-2048 pairing that
  // UnusablePageWidthGivesTheNarrowPage checks.
  EXPECT_EQ(program.app->page().width(), 256);
  DisplayValues values;
  values.model = "  Ricoh LP4080R";
  values.baud = "4800 baud set";
  values.voice = " ***ON****";
  values.scale = "Scale set to DOUBLE";
  values.width = "Virtual page size 2048";
  EXPECT_EQ(display_of(program), expected_display(values));
}

TEST(ConfigFile, NameIsMatchedWithoutRegardToCase) {
  ScratchDir dir;
  std::vector<std::uint8_t> record = test_support::default_record();
  test_support::set_word(record, 86, 1);
  // The lower-case name must still be found; word 86 = 1 is the LaserJet model, as in the restart
  // test.
  test_support::write_bytes(dir / "config.vx", record);
  ProgramInside program(dir.path());
  ASSERT_EQ(program.run(""), 3);
  EXPECT_EQ(program.app->config().word(86), 1);
}

// Files the program did not write: it starts, shows DISPLAY, quits with
// QY, and its page keeps a width it can use.
struct ForeignFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// Lets gtest print a parameter by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const ForeignFile& f) { return out << f.name; }

std::vector<ForeignFile> foreign_files() {
  std::vector<ForeignFile> files;
  // std::mt19937's output is fixed by the standard for a given seed, so the five random files are
  // the same on every run.
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(1024);
    // The cast keeps the low byte of each 32-bit draw.
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    files.push_back({"random bytes, seed " + std::to_string(seed), bytes});
  }
  // Each call starts from the default record and changes one field, as a 16-bit word when bytes is
  // 2 and as a single byte otherwise.
  auto changed = [](const std::string& name, std::size_t offset, int bytes, std::uint16_t value) {
    std::vector<std::uint8_t> r = test_support::default_record();
    if (bytes == 2)
      test_support::set_word(r, offset, value);
    else
      r[offset] = static_cast<std::uint8_t>(value);
    return ForeignFile{name, r};
  };
  files.push_back(changed("page width 300", 91, 2, 300));
  files.push_back(changed("page width 0", 91, 2, 0));
  files.push_back(changed("screen mode 77h", 12, 1, 0x77));
  files.push_back(changed("printer model 500", 86, 2, 500));
  files.push_back(changed("text attribute 9", 6, 2, 9));
  files.push_back(changed("planes 7", 836, 1, 7));
  files.push_back(changed("character scale 3", 88, 2, 3));
  files.push_back(changed("port 6", 80, 2, 6));
  files.push_back(changed("band height 0", 79, 1, 0));
  files.push_back(changed("breakpoint 200", 11, 1, 200));
  files.push_back(changed("JLASER originals 7", 827, 2, 7));
  // Zero bytes: nothing of the record comes from the file.
  files.push_back({"empty file", {}});
  return files;
}

class ForeignConfigFile : public testing::TestWithParam<ForeignFile> {};

TEST_P(ForeignConfigFile, StartsShowsTheSettingsAndQuits) {
  ScratchDir dir;
  test_support::write_bytes(dir / "CONFIG.VX", GetParam().bytes);
  // DISPLAY, a key, up to the root, QUIT and YES.
  const auto run = test_support::run_program(
      dir.path(), {"--ems", "0", "--dump-page", "page.pbm", "--screenshot", "screen.pbm", "ECD~^QY"});
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.output.find("Thank you for using VELDRA"), std::string::npos) << run.output;
  const auto page = test_support::read_pbm(dir / "page.pbm");
  ASSERT_TRUE(page);
  // Whatever the file held, the page width ends as one of these four values.
  EXPECT_TRUE(page->width == 1024 || page->width == 2048 || page->width == 4096 || page->width == 8192)
      << page->width;
  EXPECT_GT(page->height, 0);
}

TEST(ConfigFile, UnusablePageWidthGivesTheNarrowPage) {
  // Only word 256 gives the wider page; 0, 64, 300 and even 2048 all fall back to 1024 pels.
  for (std::uint16_t width : {0, 64, 300, 2048, 256}) {
    ScratchDir dir;
    std::vector<std::uint8_t> record = test_support::default_record();
    test_support::set_word(record, 91, width);
    test_support::write_bytes(dir / "CONFIG.VX", record);
    const auto run = test_support::run_program(dir.path(), {"--ems", "0", "--dump-page", "page.pbm", "QY"});
    EXPECT_EQ(run.status, 0) << run.errors;
    const auto page = test_support::read_pbm(dir / "page.pbm");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->width, width == 256 ? 2048 : 1024) << "page width word " << width;
  }
}

// ValuesIn takes the vector when the suite is registered, so foreign_files runs once before any
// test.
INSTANTIATE_TEST_SUITE_P(ConfigFile, ForeignConfigFile, testing::ValuesIn(foreign_files()));

}  // namespace
}  // namespace veldra
