// Each settings leaf in the running program: it confirms the setting with
// its notice, and KEEP then writes the value at its offset of CONFIG.VX and
// nothing else but the screen mode.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/settings_rig.h"

namespace veldra {
namespace {

using test_support::MenuTable;

// One field of the CONFIG.VX record that a leaf changes; record_with patches these into the
// default record to build the bytes KEEP must write.
struct Field {
  // Byte offset into the record; a two-byte field also takes offset+1.
  std::size_t offset;
  int bytes;  // 1 or 2, little-endian
  std::uint16_t value;
};

// One parameterised case: the menu path to a leaf, the two notice texts it must show, and the
// record fields KEEP must then write for it.
struct LeafCase {
  // Menu path given to MenuTable::keys_to, such as ENVIRN/CONFIG/PRINTER/PORT/LPT/2.
  std::string leaf;
  const char* title;  // of the settings notice
  const char* value;  // the value text in the notice
  // Empty for leaves that last only for the session, and then the record must equal the default
  // with only the screen mode set.
  std::vector<Field> fields;
  // A leaf chosen first, so that a value equal to the default is seen to be
  // written.
  std::string before;
  // Command-line options for the run; the test appends the sound log and screen options after
  // these, and the EMS cases replace the zero with a larger amount.
  std::vector<std::string> args = {"--ems", "0"};
};

// A monochrome EGA screen is the quickest to take pictures of; KEEP records
// its mode.
constexpr std::uint8_t kStartupMode = 0x0F;
// Appended last to every run's options, both in the parameterised test and in keep_after.
const std::vector<std::string> kScreen = {"--adapter", "ega-mono"};

// Lets gtest name a failing case by its leaf path instead of printing the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const LeafCase& c) { return out << c.leaf; }

// Back to the root menu from wherever a leaf left the menus.
constexpr const char* kToRoot = "<F10> \"/\" ";

// The record KEEP writes when only these fields were changed.
std::vector<std::uint8_t> record_with(const std::vector<Field>& fields) {
  // Starts from the default record, so any byte not named in fields, apart from the mode byte,
  // must keep its default for the comparison to pass.
  std::vector<std::uint8_t> r = test_support::default_record();
  // Offset 12 holds the screen mode; it is set even for session-only leaves because KEEP records
  // it on every run.
  r[12] = kStartupMode;
  // Later fields overwrite earlier ones at the same offset; each table case names distinct
  // offsets.
  for (const Field& f : fields) {
    // Any bytes value other than 2 is written as one byte, and at() throws std::out_of_range for
    // an offset past the record's end.
    if (f.bytes == 2)
      test_support::set_word(r, f.offset, f.value);
    else
      r.at(f.offset) = static_cast<std::uint8_t>(f.value);
  }
  return r;
}

// Fixture type only; each case's data comes from GetParam.
class SettingsLeaf : public testing::TestWithParam<LeafCase> {};

// Drives the program with a key script, then checks the notice picture, the sound log and every
// byte of CONFIG.VX.
TEST_P(SettingsLeaf, ShowsItsNoticeAndKeepWritesItsField) {
  const LeafCase& c = GetParam();
  const MenuTable& table = MenuTable::get();
  std::string script;
  // When a before leaf is given, it is chosen first and its notice dismissed with Enter, so the
  // field already differs from the value under test; kToRoot then returns to the root menu so the
  // next path is typed from there.
  if (!c.before.empty()) script += table.keys_to(c.before) + "<Enter> " + kToRoot;
  // The notice is photographed while it is up and dismissed with Enter, and only then is KEEP
  // chosen. Example: for PORT/LPT/1 the keys go to COM/3, Enter, root, keys to LPT/1, snap, Enter,
  // root, keys to KEEP.
  script += table.keys_to(c.leaf) + "<Snap notice.pbm> <Enter> " + kToRoot + table.keys_to("ENVIRN/CONFIG/KEEP");

  // Each case runs in its own scratch directory, so notice.pbm, sounds.txt and CONFIG.VX from one
  // case cannot leak into another.
  test_support::ScratchDir dir;
  std::vector<std::string> args = c.args;
  // The sound log lets the test see the blip as a line of text.
  args.insert(args.end(), {"--sound-log", "sounds.txt"});
  args.insert(args.end(), kScreen.begin(), kScreen.end());
  // Runs the whole script inside dir; the picture, log and record are read from there afterwards.
  const auto run = test_support::run_script(dir.path(), script, args);
  // Any other exit status stops this case before the files are read, and prints run.errors.
  ASSERT_EQ(run.status, 3) << run.errors;

  const auto notice = test_support::read_pbm(dir / "notice.pbm");
  // A missing or unreadable picture ends the case here, since ScreenReader needs a picture to
  // read.
  ASSERT_TRUE(notice);
  const test_support::ScreenReader screen(*notice);
  // Every leaf in these tables shares this first line of the notice.
  EXPECT_TRUE(screen.shows("   The default setting has been changed"));
  // The value field holds 28 characters.
  std::string value = c.value;
  // Pads short values with spaces and cuts longer ones to 28: LPT1 selected (13 characters) gains
  // 15 spaces, so the blanks after the value are checked too, while Dot Application set to
  // Negative Punch (37) is compared only in its first 28.
  value.resize(28, ' ');
  // The streamed text names the unpadded value in the failure message.
  EXPECT_TRUE(screen.shows("     TO: " + value)) << "value \"" << c.value << "\"";
  EXPECT_TRUE(screen.shows(c.title)) << "title \"" << c.title << "\"";
  // Only the presence of a blip is checked; further sounds in the log do not fail this
  // expectation.
  EXPECT_NE(test_support::read_text(dir / "sounds.txt").find("blip"), std::string::npos)
      << "the notice blips after its key";

  const std::vector<std::uint8_t> expected = record_with(c.fields);
  const auto written = test_support::read_bytes(dir / "CONFIG.VX");
  // The whole file is compared, so a write at any other offset fails the case; record_differences
  // lists the bytes that differ.
  EXPECT_EQ(written, expected) << test_support::record_differences(expected, written);
}

// Byte offsets of the fields within the record KEEP writes; two-byte fields are stored low byte
// first at offset and offset+1, so kAttribute at 6 also covers byte 7.
constexpr std::size_t kModel = 86, kBand = 79, kPort = 80, kBaud = 8, kFraming = 84, kDensity = 85,
                      kNegative = 83, kTwoPass = 835, kTalkOff = 90, kBlipOff = 833, kPlanes = 836,
                      kBreakpoint = 11, kAttribute = 6, kOrientation = 82, kScale = 88, kScanNegative = 834, kResolution = 825,
                      kTray = 831, kOriginals = 827, kPaper = 829, kPageWidth = 91, kExpandedKb = 823;

// Title shared by every printer model leaf's notice.
const char* const kModelTitle = " New Printer Driver Selected";
// Path prefixes for the dot-matrix and laser model leaves; each case appends the leaf name.
const std::string kDot = "ENVIRN/CONFIG/PRINTER/MODEL/DOT/";
const std::string kLaser = "ENVIRN/CONFIG/PRINTER/MODEL/LASER/";

// Each model leaf writes the model word and the band byte together, e.g. TOSHIBA gives word 6 and
// band 24. The first case starts from HPLJ (word 1, band 1) so that BJ80's word 0 and band 8 are
// both seen to be written.
INSTANTIATE_TEST_SUITE_P(
    PrinterModels, SettingsLeaf,
    testing::Values(
        LeafCase{kDot + "BJ80", kModelTitle, "  BJ80 or IBM graphics", {{kModel, 2, 0}, {kBand, 1, 8}},
                 kLaser + "HPLJ"},
        LeafCase{kDot + "ESC K", kModelTitle, "  Esc K (Epson etc.)", {{kModel, 2, 3}, {kBand, 1, 8}}},
        LeafCase{kDot + "8510", kModelTitle, "  C.Itoh 8051", {{kModel, 2, 4}, {kBand, 1, 8}}},
        LeafCase{kDot + "TOSHIBA", kModelTitle, "  Toshiba P3x1", {{kModel, 2, 6}, {kBand, 1, 24}}},
        LeafCase{kDot + "GEMINI", kModelTitle, "  GEMINI 10x or 15x", {{kModel, 2, 7}, {kBand, 1, 6}}},
        LeafCase{kDot + "OKI", kModelTitle, "  Okidata 92 or 93", {{kModel, 2, 8}, {kBand, 1, 7}}},
        LeafCase{kDot + "CENTRX", kModelTitle, "  Centronix Model 354", {{kModel, 2, 9}, {kBand, 1, 6}}},
        LeafCase{kDot + "PROPRT", kModelTitle, "  IBM Proprinter     ", {{kModel, 2, 10}, {kBand, 1, 8}}},
        LeafCase{kDot + "NEC", kModelTitle, "  NEC Pinwriter P6/P7", {{kModel, 2, 11}, {kBand, 1, 24}}},
        LeafCase{kLaser + "HPLJ", kModelTitle, "Hewlett Packard LaserJet", {{kModel, 2, 1}, {kBand, 1, 1}}},
        LeafCase{kLaser + "RICOH", kModelTitle, "  Ricoh LP4080R", {{kModel, 2, 2}, {kBand, 1, 1}}},
        LeafCase{kLaser + "CANONLB", kModelTitle, "  Canon LBP-8A2", {{kModel, 2, 5}, {kBand, 1, 1}}}));

// The port word runs 0 to 5 from LPT1 to COM3; baud and framing leaves each write one byte at
// their own offset and leave the port word alone. The first case starts from COM/3 so that LPT1's
// 0 must be written.
INSTANTIATE_TEST_SUITE_P(
    PrinterPorts, SettingsLeaf,
    testing::Values(
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/LPT/1", "  Parallel printer selected", "LPT1 selected", {{kPort, 2, 0}},
                 "ENVIRN/CONFIG/PRINTER/PORT/COM/3"},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/LPT/2", "  Parallel printer selected", "LPT2 selected", {{kPort, 2, 1}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/LPT/3", "  Parallel printer selected", "LPT3 selected", {{kPort, 2, 2}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/1", "    Serial printer selected", "COM1 selected", {{kPort, 2, 3}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/2", "    Serial printer selected", "COM2 selected", {{kPort, 2, 4}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/3", "    Serial printer selected", "COM3 selected", {{kPort, 2, 5}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/BAUD/1200", "         New Baud rate set", "1200 baud set",
                 {{kBaud, 1, 0x80}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/BAUD/2400", "         New Baud rate set", "2400 baud set",
                 {{kBaud, 1, 0xA0}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/BAUD/4800", "         New Baud rate set", "4800 baud set",
                 {{kBaud, 1, 0xC0}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/BAUD/9600", "         New Baud rate set", "9600 baud set",
                 {{kBaud, 1, 0xE0}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/PARITY/N,8,1", "   Initialization Parity Set", "Parity = NONE,8,1  ",
                 {{kFraming, 1, 0x03}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/PARITY/E,7,1", "   Initialization Parity Set", "Parity = EVEN,7,1  ",
                 {{kFraming, 1, 0x1A}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/PORT/COM/PARITY/I,7,1", "   Initialization Parity Set", "Parity = IGNORE,7,1",
                 {{kFraming, 1, 0x02}}}));

// Density values run 0 to 5 for DENSITY/1 to DENSITY/6. The first density, NEGATE and STRIKES
// cases each start from another choice so that both values of their byte are seen written.
INSTANTIATE_TEST_SUITE_P(
    PrinterOptions, SettingsLeaf,
    testing::Values(
        LeafCase{"ENVIRN/CONFIG/PRINTER/DENSITY/1", "  Printer Density Selected", "Lowest Print Density",
                 {{kDensity, 1, 0}}, "ENVIRN/CONFIG/PRINTER/DENSITY/2"},
        LeafCase{"ENVIRN/CONFIG/PRINTER/DENSITY/2", "  Printer Density Selected", "Medium Print Density",
                 {{kDensity, 1, 1}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/DENSITY/3", "  Printer Density Selected", "High Print Density",
                 {{kDensity, 1, 2}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/DENSITY/4", "  Printer Density Selected", "Higher Print Density",
                 {{kDensity, 1, 3}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/DENSITY/5", "  Printer Density Selected", "Even Higher Print Density",
                 {{kDensity, 1, 4}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/DENSITY/6", "  Printer Density Selected", "Highest Print Density",
                 {{kDensity, 1, 5}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/NEGATE/NEGATE", "  Print picture in negative", "Negative (normal)",
                 {{kNegative, 1, 1}}, "ENVIRN/CONFIG/PRINTER/NEGATE/POSIT"},
        LeafCase{"ENVIRN/CONFIG/PRINTER/NEGATE/POSIT", "  Print picture in negative", "Positive (inverse of screen)",
                 {{kNegative, 1, 0}}},
        LeafCase{"ENVIRN/CONFIG/PRINTER/STRIKES/ONE", "Number of print head passes", "One pass of print head",
                 {{kTwoPass, 1, 0}}, "ENVIRN/CONFIG/PRINTER/STRIKES/TWO"},
        LeafCase{"ENVIRN/CONFIG/PRINTER/STRIKES/TWO", "Number of print head passes", "Two passes of print head",
                 {{kTwoPass, 1, 1}}}));

// VIRT stores the page size divided by 8, e.g. 4096 gives 512 and 8192 gives 1024. The EMS cases
// carry their own options, and the 128 and C-3M cases start from UNALLOC so that the field holds 0
// before they write.
INSTANTIATE_TEST_SUITE_P(
    Environment, SettingsLeaf,
    testing::Values(
        LeafCase{"ENVIRN/CONFIG/TALK/YES", "      VOICE ON/OFF OPTION", " ***OFF***", {{kTalkOff, 1, 1}},
                 "ENVIRN/CONFIG/TALK/NO"},
        LeafCase{"ENVIRN/CONFIG/TALK/NO", "      VOICE ON/OFF OPTION", " ***ON****", {{kTalkOff, 1, 0}}},
        LeafCase{"ENVIRN/CONFIG/BLIP/ON", "      TONE ON/OFF OPTION", " ***ON****", {{kBlipOff, 1, 0}},
                 "ENVIRN/CONFIG/BLIP/QUIET"},
        LeafCase{"ENVIRN/CONFIG/SCREEN/IBM/PLANES/1", "    EGA/VGA Color Planes", " 1  plane (no color)",
                 {{kPlanes, 1, 1}}, "ENVIRN/CONFIG/SCREEN/IBM/PLANES/4"},
        LeafCase{"ENVIRN/CONFIG/SCREEN/IBM/PLANES/4", "    EGA/VGA Color Planes", " 4  planes ", {{kPlanes, 1, 4}}},
        LeafCase{"ENVIRN/BREAK/0", "WARNING, Use in debug mode only", "Break points cleared", {{kBreakpoint, 1, 0}},
                 "ENVIRN/BREAK/7"},
        LeafCase{"ENVIRN/BREAK/1", "WARNING, Use in debug mode only", "Break point 1 set", {{kBreakpoint, 1, 1}}},
        LeafCase{"ENVIRN/BREAK/5", "WARNING, Use in debug mode only", "Break point 5 set", {{kBreakpoint, 1, 5}}},
        LeafCase{"ENVIRN/BREAK/9", "WARNING, Use in debug mode only", "Break point 9 set", {{kBreakpoint, 1, 9}}},
        LeafCase{"ENVIRN/CONFIG/VIRT/1024", "VIRT. PAGE WIDTH SET, IMAGE CLEARED", "Virtual page size 1024",
                 {{kPageWidth, 2, 128}}, "ENVIRN/CONFIG/VIRT/4096"},
        LeafCase{"ENVIRN/CONFIG/VIRT/2048", "VIRT. PAGE WIDTH SET, IMAGE CLEARED", "Virtual page size 2048",
                 {{kPageWidth, 2, 256}}},
        LeafCase{"ENVIRN/CONFIG/VIRT/4096", "VIRT. PAGE WIDTH SET, IMAGE CLEARED", "Virtual page size 4096",
                 {{kPageWidth, 2, 512}}},
        LeafCase{"ENVIRN/CONFIG/VIRT/8192", "VIRT. PAGE WIDTH SET, IMAGE CLEARED", "Virtual page size 8192",
                 {{kPageWidth, 2, 1024}}},
        // Start-up takes all 512 KB of expanded memory and records it.
        LeafCase{"ENVIRN/CONFIG/VIRT/EMS/UNALLOC", "       EMS memory allocated", "EMS allocation set to 0",
                 {{kExpandedKb, 2, 0}}, "", {"--ems", "512"}},
        LeafCase{"ENVIRN/CONFIG/VIRT/EMS/128", "       EMS memory allocated", "EMS allocation set to 128k ",
                 {{kExpandedKb, 2, 128}}, "ENVIRN/CONFIG/VIRT/EMS/UNALLOC", {"--ems", "512"}},
        LeafCase{"ENVIRN/CONFIG/VIRT/EMS/C-3M", "       EMS memory allocated", "EMS allocation set to 3072k",
                 {{kExpandedKb, 2, 3072}}, "ENVIRN/CONFIG/VIRT/EMS/UNALLOC", {"--ems", "4096"}}));

// The typing attribute and the character scale are both two-byte fields; the scale's value is the
// multiplier, with HALF stored as 0.
INSTANTIATE_TEST_SUITE_P(
    TypedText, SettingsLeaf,
    testing::Values(
        LeafCase{"DRAW/TEXT/COLOR/B on W", " Set Typing Character Attribute", "White on Black", {{kAttribute, 2, 0}},
                 "DRAW/TEXT/COLOR/6-XOR"},
        LeafCase{"DRAW/TEXT/COLOR/W on B", " Set Typing Character Attribute", "Black on White", {{kAttribute, 2, 1}}},
        LeafCase{"DRAW/TEXT/SCALE/HALF", "      Character scale set", "Scale set to HALF", {{kScale, 2, 0}}},
        LeafCase{"DRAW/TEXT/SCALE/1", "      Character scale set", "Scale set to NORMAL", {{kScale, 2, 1}},
                 "DRAW/TEXT/SCALE/2"},
        LeafCase{"DRAW/TEXT/SCALE/2", "      Character scale set", "Scale set to DOUBLE", {{kScale, 2, 2}}},
        LeafCase{"DRAW/TEXT/SCALE/4", "      Character scale set", "Scale set to QUAD", {{kScale, 2, 4}}}));

// The IX-12 and NEWJL negate leaves share the one scan-negative byte. ORIG stores the copy count
// minus one, so 5 copies gives 4 and TEN gives 9; resolution, tray and paper are two-byte values
// numbered from 0 in the order listed.
INSTANTIATE_TEST_SUITE_P(
    Scanning, SettingsLeaf,
    testing::Values(
        LeafCase{"SCAN/IX-12/DEFAULT/NEGATE/POSIT", " Scanning Negative/Positive set ", "Positive       ",
                 {{kScanNegative, 1, 0}}, "SCAN/IX-12/DEFAULT/NEGATE/NEGATE"},
        LeafCase{"SCAN/IX-12/DEFAULT/NEGATE/NEGATE", " Scanning Negative/Positive set ", "Negative       ",
                 {{kScanNegative, 1, 1}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/NEGATE/NEGATE", " Scanning Negative/Positive set ", "Negative       ",
                 {{kScanNegative, 1, 1}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/RESOL/300x300", "    JLASER resolution set ", "300 x 300      ",
                 {{kResolution, 2, 0}}, "SCAN/NEWJL/DEFAULT/RESOL/SHARP"},
        LeafCase{"SCAN/NEWJL/DEFAULT/RESOL/600x300", "    JLASER resolution set ", "600 x 300      ",
                 {{kResolution, 2, 1}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/RESOL/A600DPI", "    JLASER resolution set ", "600 x 600      ",
                 {{kResolution, 2, 2}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/RESOL/B12Cx6C", "    JLASER resolution set ", "1200 x 600     ",
                 {{kResolution, 2, 3}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/RESOL/1200DPI", "    JLASER resolution set ", "1200 x 1200    ",
                 {{kResolution, 2, 4}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/RESOL/SHARP", "    JLASER resolution set ", "300 x 300 Sharp",
                 {{kResolution, 2, 5}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/TRAY/MANUAL", "  JLASER tray set", "Manual Feed", {{kTray, 2, 0}},
                 "SCAN/NEWJL/DEFAULT/TRAY/BOTTOM"},
        LeafCase{"SCAN/NEWJL/DEFAULT/TRAY/UPPER", "  JLASER tray set", "Upper tray ", {{kTray, 2, 1}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/TRAY/BOTTOM", "  JLASER tray set", "Lower tray ", {{kTray, 2, 2}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/ORIG/1", "JLASER print count of original copies", "Print 1 copy   ",
                 {{kOriginals, 2, 0}}, "SCAN/NEWJL/DEFAULT/ORIG/3"},
        LeafCase{"SCAN/NEWJL/DEFAULT/ORIG/2", "JLASER print count of original copies", "Print 2 copies ",
                 {{kOriginals, 2, 1}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/ORIG/5", "JLASER print count of original copies", "Print 5 copies ",
                 {{kOriginals, 2, 4}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/ORIG/TEN", "JLASER print count of original copies", "Print 10 copies",
                 {{kOriginals, 2, 9}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/PAPER/LETTER", "  JLASER Paper size Altered", "Letter size 8-1/2 x 11  ",
                 {{kPaper, 2, 0}}, "SCAN/NEWJL/DEFAULT/PAPER/TABLOID"},
        LeafCase{"SCAN/NEWJL/DEFAULT/PAPER/G-LEGAL", "  JLASER Paper size Altered", "Legal size 8-1/2 x 14   ",
                 {{kPaper, 2, 1}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/PAPER/TABLOID", "  JLASER Paper size Altered", "Tabloid size 10 x 15    ",
                 {{kPaper, 2, 2}}},
        LeafCase{"SCAN/NEWJL/DEFAULT/PAPER/NEWSLET", "  JLASER Paper size Altered", "Newspaper size 13 x 21.5",
                 {{kPaper, 2, 3}}}));

// Settings that last until the program ends: the notice, and nothing in
// the record.
INSTANTIATE_TEST_SUITE_P(
    SessionOnly, SettingsLeaf,
    testing::Values(
        LeafCase{"DRAW/WIDTH/3", "  Line Drawing Width set", "Width set to 3 pels", {}},
        LeafCase{"DRAW/APPLY/NEG PU", "   Dot Application method", "Dot Application set to Negative Punch", {}},
        LeafCase{"DRAW/SHADE/WALL", "   Color or fill pattern", "Color set to Brick Face", {}},
        LeafCase{"DRAW/SHADE/MORE/INSECT", "   Color or fill pattern", "Color set to Insect", {}},
        LeafCase{"IMAGE/TILT/ANGLE/HALF", "  Skew Angle Selected", "1 vert for 2 horiz", {}},
        // The notice is drawn in the font just chosen.
        LeafCase{"DRAW/TEXT/FONT/0", "    Default Font Setting", "Font set to font #0", {}, "DRAW/TEXT/FONT/2"}));

// Runs a script with KEEP at the end and returns the record written.
std::vector<std::uint8_t> keep_after(const test_support::ScratchDir& dir, const std::string& script,
                                     test_support::ProgramRun* run_out = nullptr) {
  // Appends the return to the root menu and the KEEP leaf to the caller's script, and runs with no
  // expanded memory plus the sound log and screen options.
  const auto run = test_support::run_script(
      dir.path(), script + kToRoot + MenuTable::get().keys_to("ENVIRN/CONFIG/KEEP"),
      {"--ems", "0", "--sound-log", "sounds.txt", kScreen[0], kScreen[1]});
  // EXPECT rather than ASSERT because an ASSERT macro cannot be used in a function that returns a
  // value; the record is still read when the run failed.
  EXPECT_EQ(run.status, 3) << run.errors;
  // Lets callers inspect the run; pass nullptr when only the record matters.
  if (run_out) *run_out = run;
  return test_support::read_bytes(dir / "CONFIG.VX");
}

// QUIET must already silence its own notice and the later DISPLAY notice, so the log stays empty
// while the notice reads OFF.
TEST(SettingsLeaves, QuietSilencesBlipsFromItsOwnNoticeOn) {
  test_support::ScratchDir dir;
  const MenuTable& table = MenuTable::get();
  // QUIET's notice is photographed and dismissed, then DISPLAY is chosen and its notice dismissed
  // before keep_after adds KEEP.
  const auto written = keep_after(dir, table.keys_to("ENVIRN/CONFIG/BLIP/QUIET") + "<Snap notice.pbm> <Enter> " +
                                           kToRoot + table.keys_to("ENVIRN/CONFIG/DISPLAY") + "<Enter> ");
  // Only the blip-off byte at 833 becomes 1; record_with adds the mode byte.
  EXPECT_EQ(written, record_with({{kBlipOff, 1, 1}}));
  EXPECT_EQ(test_support::read_text(dir / "sounds.txt"), "") << "neither notice blips";
  const auto notice = test_support::read_pbm(dir / "notice.pbm");
  ASSERT_TRUE(notice);
  EXPECT_TRUE(test_support::ScreenReader(*notice).shows("     TO:  ***OFF***"));
}

// Orientation has no notice: with the LaserJet the leaf blips and stays on
// its menu, with any other printer it goes up a level without a sound.
TEST(SettingsLeaves, OrientationStaysOnItsMenuForTheLaserJetOnly) {
  const MenuTable& table = MenuTable::get();
  // One orientation scenario; the cases differ in the model chosen before the leaf, and so in the
  // menu left on screen.
  struct Case {
    const char* model;  // chosen first, or nullptr
    const char* leaf;
    std::uint8_t orientation;
    // ORIENT or PRINTER; compared as a string below to pick the menu row to expect.
    const char* shown_after;  // menu shown after the leaf
    const char* highlighted;
    // Position in the menu row; the highlight is looked for at 64 times this.
    int index;                // of the highlighted item
    // Empty when the leaf makes no sound.
    const char* sounds;       // after the model's notice
  };
  // With HPLJ the menu stays on ORIENT with the chosen leaf highlighted (LAND at index 1); with no
  // model or with RICOH it returns to PRINTER with ORIENT at index 3.
  const Case cases[] = {
      {"ENVIRN/CONFIG/PRINTER/MODEL/LASER/HPLJ", "ENVIRN/CONFIG/PRINTER/ORIENT/LAND", 1, "ORIENT", "LAND   ", 1, "blip\n"},
      {"ENVIRN/CONFIG/PRINTER/MODEL/LASER/HPLJ", "ENVIRN/CONFIG/PRINTER/ORIENT/PORTR", 0, "ORIENT", "PORTR  ", 0, "blip\n"},
      {nullptr, "ENVIRN/CONFIG/PRINTER/ORIENT/LAND", 1, "PRINTER", "ORIENT ", 3, ""},
      {"ENVIRN/CONFIG/PRINTER/MODEL/LASER/RICOH", "ENVIRN/CONFIG/PRINTER/ORIENT/LAND", 1, "PRINTER", "ORIENT ", 3, ""},
  };
  for (const Case& c : cases) {
    // Tags every failure inside the loop with its case, since all four share one test.
    SCOPED_TRACE(std::string(c.model ? c.model : "no model") + " then " + c.leaf);
    test_support::ScratchDir dir;
    std::string script;
    // The model's notice is dismissed with Enter, and its blip is counted in the expected sounds
    // below.
    if (c.model) script += table.keys_to(c.model) + "<Enter> " + kToRoot;
    // No Enter follows the leaf because it shows no notice; after.pbm catches the menu it leaves
    // on screen.
    script += "<Snap before.pbm> " + table.keys_to(c.leaf) + "<Snap after.pbm> ";
    test_support::ProgramRun run;
    const auto written = keep_after(dir, script, &run);
    // Orientation is one byte, 1 for LAND and 0 for PORTR, whichever menu follows.
    std::vector<std::uint8_t> expected = record_with({{kOrientation, 1, static_cast<std::uint16_t>(c.orientation)}});
    // Choosing a model also writes its model word and band, as in the PrinterModels table: HPLJ
    // gives word 1, RICOH word 2, and both band 1.
    if (c.model) {
      // Only the model path tells HPLJ from RICOH here.
      const bool hplj = std::string(c.model).find("HPLJ") != std::string::npos;
      test_support::set_word(expected, kModel, hplj ? 1 : 2);
      expected[kBand] = 1;
    }
    EXPECT_EQ(written, expected) << test_support::record_differences(expected, written);

    // The sounds of the model's notice, then of the orientation leaf.
    const std::string sounds = test_support::read_text(dir / "sounds.txt");
    // For HPLJ then LAND the log must be exactly two blips: one from the model's notice and one
    // from the leaf.
    EXPECT_EQ(sounds, std::string(c.model ? "blip\n" : "") + c.sounds);

    const auto after = test_support::read_pbm(dir / "after.pbm");
    ASSERT_TRUE(after);
    const test_support::ScreenReader screen(*after);
    // Expected text of the top menu row, chosen by shown_after.
    const std::string menu = std::string(c.shown_after) == "ORIENT" ? "PORTR   LAND" : "MODEL   PORT    DENSITY ORIENT  NEGATE  STRIKES";
    // Reads the top row of the after picture across the width of the expected text and compares it
    // whole.
    EXPECT_EQ(screen.read(0, 0, static_cast<int>(menu.size()), 0, test_support::ScreenReader::Ink::Either, 13), menu);
    // Example: ORIENT at index 3 is looked for inverted at 192 and LAND at 64; the highlighted
    // text includes its trailing spaces.
    EXPECT_TRUE(screen.inverted(64 * c.index, 0, c.highlighted, 0, 13)) << c.highlighted << " highlighted";
  }
}

// FONT/3 holds no font here: choosing it blops three times, shows no notice, changes nothing in
// the record but the mode, and leaves FONT on screen with 3 highlighted.
TEST(SettingsLeaves, EmptyFontSlotBlopsThreeTimesAndStaysOnItsMenu) {
  test_support::ScratchDir dir;
  test_support::ProgramRun run;
  const auto written = keep_after(dir, MenuTable::get().keys_to("DRAW/TEXT/FONT/3") + "<Snap after.pbm> ", &run);
  // An empty field list gives the default record with only the mode byte set.
  EXPECT_EQ(written, record_with({}));
  // Exactly three blops and no blip, matched line for line.
  EXPECT_EQ(test_support::read_text(dir / "sounds.txt"), "blop\nblop\nblop\n");
  const auto after = test_support::read_pbm(dir / "after.pbm");
  ASSERT_TRUE(after);
  const test_support::ScreenReader screen(*after);
  // Slot 3 sits at 3 * 64 = 192 in the FONT row.
  EXPECT_TRUE(screen.inverted(3 * 64, 0, "3      ", 0, 13)) << "FONT shown again with 3 highlighted";
  // The shared notice line must be absent, showing no notice was drawn.
  EXPECT_FALSE(screen.shows("   The default setting has been changed"));
}

}  // namespace
}  // namespace veldra
