// The program run from the command line without a window, as scripts and
// people run it: exit statuses, the farewell and memory messages, page
// dumps, screenshots and the sound log.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "../support/settings_rig.h"
#include "app/application.h"
#include "core/config_record.h"
#include "ui/menu_tree.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;

// status is the exit code, or -1 when the shell did not exit normally, such as after a signal.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the file whole, in binary; a file that cannot be opened yields an empty string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh, empty start directory per test, so that no configuration file or
// earlier output is picked up.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and a counter keep directories apart between tests of one run and between
    // runs in parallel; remove_all clears anything left by an earlier process with the same id.
    static std::atomic<int> counter{0};
    dir = fs::temp_directory_path() /
          ("veldra-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    // A failed test keeps its directory, with out.txt, err.txt and any pictures, for inspection.
    if (!HasFailure()) fs::remove_all(dir, ignored);
  }

  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  // `launcher` comes before the program (an environment, a time limit).
  RunResult run(const std::string& arguments, const std::string& launcher = "") {
    // The shell first changes into the test directory, so CONFIG.VX, scripts and output files
    // resolve there; stdin comes from /dev/null so the program can never wait on a terminal. Only
    // the directory and binary are quoted, so the shell splits the arguments into words.
    const std::string command = "cd '" + dir.string() + "' && " + launcher + " '" + VELDRA_BINARY + "' " +
                                arguments + " > out.txt 2> err.txt < /dev/null";
    RunResult result;
    const int raw = std::system(command.c_str());
    // A launcher's own status passes through: timeout reports 124 when time runs out.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_all(dir / "out.txt");
    result.err = read_all(dir / "err.txt");
    return result;
  }

  fs::path dir;
};

struct Pbm {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bits;  // rows of (width + 7) / 8 bytes; 1 is black
  // Rows are padded to whole bytes: width 1024 gives 128, 720 gives 90, 5 gives 1.
  int row_bytes() const { return (width + 7) / 8; }
  const std::uint8_t* row(int y) const { return &bits[static_cast<std::size_t>(y) * row_bytes()]; }
};

bool read_pbm(const fs::path& path, Pbm& pbm) {
  const std::string data = read_all(path);
  std::istringstream in(data);
  // The header is read as words separated by whitespace, so it must carry no comment lines.
  std::string magic;
  in >> magic >> pbm.width >> pbm.height;
  if (magic != "P4" || !in) return false;
  in.get();  // the single blank after the height
  const std::size_t start = static_cast<std::size_t>(in.tellg());
  // The pixel data must fill the rest exactly: a 1024 by 768 page is 98304 bytes after the header.
  const std::size_t size = static_cast<std::size_t>(pbm.row_bytes()) * static_cast<std::size_t>(pbm.height);
  if (data.size() != start + size) return false;
  pbm.bits.assign(data.begin() + static_cast<long>(start), data.end());
  return true;
}

// Width and height from a PNG's header chunk.
bool png_size(const fs::path& path, int& width, int& height) {
  const std::string data = read_all(path);
  // A PNG begins with an 8-byte signature whose bytes 1 to 3 read PNG, then the first chunk's
  // length and type; IHDR's width and height follow as big-endian words at offsets 16 and 20.
  if (data.size() < 24 || data.compare(1, 3, "PNG") != 0 || data.compare(12, 4, "IHDR") != 0) return false;
  auto be32 = [&](std::size_t at) {
    return (static_cast<unsigned char>(data[at]) << 24) | (static_cast<unsigned char>(data[at + 1]) << 16) |
           (static_cast<unsigned char>(data[at + 2]) << 8) | static_cast<unsigned char>(data[at + 3]);
  };
  width = be32(16);
  height = be32(20);
  return true;
}

// stdout must equal these texts exactly, leading and trailing newlines included.
constexpr const char* kFarewell = "\nThank you for using VELDRA\nThanks!\n";
constexpr const char* kMemoryError = "\nMemory allocation error - Job cancelled\n";

// ------------------------------------------------------------ ending

TEST_F(CommandLine, QuitYesPrintsTheFarewellAndExitsZero) {
  // The words after the options are typed as keys: Q picks QUIT and Y answers YES.
  const RunResult r = run("--headless QY");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFarewell);
}

TEST_F(CommandLine, TheTailMayFollowADoubleDash) {
  // After --, the keys may come as separate words and give the same run.
  const RunResult r = run("--headless -- Q Y");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kFarewell);
}

TEST_F(CommandLine, TooLittleMemoryEndsWithTheMemoryMessageAndStatusZero) {
  // Running out of memory is not a failure status: the message goes to stdout and the exit code
  // stays 0.
  const RunResult r = run("--headless --conventional 64 QY");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kMemoryError);
}

TEST_F(CommandLine, ThreeConventionalBlocksAreTheLeastTheProgramRunsWith) {
  using app::Application;
  const std::size_t fixed = Application::kProgramImageBytes + Application::kStackBytes +
                            Application::kLzwBytes + Application::kIoBufferBytes;
  // The memory, in whole KB, that the fixed parts plus two 32 KB page blocks take; adding 31 KB
  // stays short of a third block, adding 32 KB reaches it.
  const std::size_t two_blocks_kb = (fixed + 2 * 32768) / 1024;
  const RunResult too_little = run("--headless --ems 0 --conventional " + std::to_string(two_blocks_kb + 31) + " QY");
  EXPECT_EQ(too_little.status, 0);
  EXPECT_EQ(too_little.out, kMemoryError);

  const RunResult enough = run("--headless --ems 0 --dump-page p.pbm --conventional " + std::to_string(two_blocks_kb + 32) +
                         " QY");
  EXPECT_EQ(enough.status, 0);
  EXPECT_EQ(enough.out, kFarewell);
  Pbm pbm;
  ASSERT_TRUE(read_pbm(dir / "p.pbm", pbm));
  // Each 32 KB block is 256 lines of 128 bytes, so three blocks make 768 lines.
  EXPECT_EQ(pbm.height, 3 * 256);
}

TEST_F(CommandLine, RunningOutOfScriptEndsWithStatusThree) {
  // A script of only a comment gives no keys; when a script runs out the program exits with 3,
  // which the tests below use to stop in a chosen state.
  write("empty.keys", "# nothing to type\n");
  const RunResult r = run("--headless --keys empty.keys");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "") << "no farewell: the program did not quit";
}

TEST_F(CommandLine, BadOptionsExitWithStatusTwo) {
  // A plain file, so that D=file.txt names a drive that exists but is not a folder.
  write("file.txt", "not a folder");
  // Each case breaks one rule: an unknown option or adapter, a size that is not a number, a
  // missing script or missing value, an unsupported picture type, a missing or non-folder drive, a
  // missing scanner image, a printer file in a missing folder.
  for (const char* arguments : {"--headless --no-such-option", "--headless --adapter tandy",
                                "--headless --conventional lots", "--headless --keys missing.keys",
                                "--headless --keys", "--headless --screenshot s.gif QY",
                                "--headless --dump-page p.png QY", "--headless --drive D=missing QY",
                                "--headless --drive D=file.txt QY", "--headless --scanner missing.pbm QY",
                                "--headless --printer LPT1=missing/out.prn QY"}) {
    const RunResult r = run(arguments);
    EXPECT_EQ(r.status, 2) << arguments;
    EXPECT_FALSE(r.err.empty()) << arguments;
    EXPECT_EQ(r.out, "") << arguments;
  }
  // The message names the option it rejects.
  EXPECT_NE(run("--headless --no-such-option").err.find("--no-such-option"), std::string::npos);
}

TEST_F(CommandLine, ABadKeyScriptExitsWithStatusTwoNamingTheLine) {
  struct Case {
    const char* script;
    const char* line;
    const char* names;  // what the message must name besides the line
  };
  const Case cases[] = {
      {"<Esc>\n<Escape>\n", "line 2", "Escape"},
      {"<Esc> # leave the menu\n\n  \"E\" Enter <Enter>\n", "line 3", "'Enter'"},  // not typed as E-n-t-e-r
      {"<Esc>\n<Right*16>\n", "line 2", "15"},
      {"<Esc>\n\"two\nlines\" <Snap shot.jpg>\n", "line 3", "shot.jpg"},
  };
  for (const Case& c : cases) {
    write("bad.keys", c.script);
    const RunResult r = run("--headless --keys bad.keys");
    EXPECT_EQ(r.status, 2) << c.script;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the program did not start";
  }
}

// ----------------------------------------------------------- the window

// Runs the program for a window; the time limit only keeps a broken build
// from hanging the suite.
const char* const kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout -k 1 1";
// The status timeout returns when it had to stop the command.
constexpr int kTimedOut = 124;

TEST_F(CommandLine, WithoutADisplayTheWindowIsRefusedAtOnce) {
  // With every display variable unset, the window must be refused at once, with a message pointing
  // to --headless, rather than waiting until the time limit.
  const RunResult r = run("QY", kNoDisplay);
  EXPECT_NE(r.status, 0) << r.err;
  EXPECT_NE(r.status, kTimedOut) << "still waiting after a second, on a window nobody can see";
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(CommandLine, AnInvisibleDriverIsTakenWhenTheUserAsksForIt) {
  // SDL_VIDEODRIVER=offscreen asks SDL for its invisible driver while no display variable is set.
  const RunResult r = run("QY", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen timeout -k 1 20");
  // A build without a window back end says so on stderr, and the case is skipped.
  if (r.err.find("built without a window") != std::string::npos) GTEST_SKIP() << "no window back end";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kFarewell);
  // Whatever the sound libraries say while no sound device answers stays
  // hidden; at most one line says the sound is off.
  EXPECT_TRUE(r.err.empty() || r.err == "veldra: no sound device found; sound is off\n") << r.err;
}

// ------------------------------------------------------------- page dump

void expect_blank_page_with_marker(const Pbm& pbm) {
  // 1024 pels make 128 bytes a row; every byte above the marker is black, 0xFF.
  ASSERT_EQ(pbm.width, 1024);
  const int marker_lines = 32;
  for (int y = 0; y < pbm.height - marker_lines; ++y)
    for (int i = 0; i < 128; ++i) ASSERT_EQ(pbm.row(y)[i], 0xFF) << "line " << y << " should be black";
  // The end-of-page marker, inverted: a lit page bit is white, PBM 0.
  std::uint8_t pattern = 0x0F;
  // The marker is 64 chunks of 64 bytes, two to a line over the last 32 lines. Each chunk starts
  // with the same four bytes, then 60 bytes of the pattern inverted; the pattern rotates right by
  // one bit per chunk, 0x0F, 0x87, 0xC3 and so on, so its PBM bytes go 0xF0, 0x78, 0x3C.
  for (int chunk = 0; chunk < 64; ++chunk) {
    const int y = pbm.height - marker_lines + chunk / 2;
    const std::uint8_t* p = pbm.row(y) + (chunk % 2) * 64;
    EXPECT_EQ(p[0], 0x00);
    EXPECT_EQ(p[1], 0xF0);
    EXPECT_EQ(p[2], 0x00);
    EXPECT_EQ(p[3], 0xF0);
    for (int i = 4; i < 64; ++i) ASSERT_EQ(p[i], static_cast<std::uint8_t>(~pattern)) << "chunk " << chunk;
    pattern = static_cast<std::uint8_t>((pattern >> 1) | (pattern << 7));
  }
}

TEST_F(CommandLine, DumpPageWritesTheWholeClearedPage) {
  const RunResult r = run("--headless --dump-page p.pbm");
  // With no keys at all the input runs out at once, status 3, yet the page is still written.
  EXPECT_EQ(r.status, 3);
  Pbm pbm;
  ASSERT_TRUE(read_pbm(dir / "p.pbm", pbm));
  // Whole 32 KB blocks of 256 lines, at least the three conventional ones.
  EXPECT_EQ(pbm.height % 256, 0);
  EXPECT_GE(pbm.height, 3 * 256);
  expect_blank_page_with_marker(pbm);
}

struct MemoryCase {
  const char* options;
  int blocks;
};

class PageSize : public CommandLine, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(PageSize, FollowsTheBlocksTaken) {
  const RunResult r = run(std::string("--headless --dump-page p.pbm ") + GetParam().options);
  EXPECT_EQ(r.status, 3) << r.err;
  Pbm pbm;
  ASSERT_TRUE(read_pbm(dir / "p.pbm", pbm));
  // 32768 / 128 = 256 lines a block: 1024 KB conventional gives 20 blocks, and each 32 KB of
  // expanded memory adds one, 4 for 128 KB and 32 for 1024 KB.
  EXPECT_EQ(pbm.height, 32768 * GetParam().blocks / 128);
  expect_blank_page_with_marker(pbm);
}

INSTANTIATE_TEST_SUITE_P(Memory, PageSize,
                         ::testing::Values(MemoryCase{"--conventional 1024 --ems 0", 20},
                                           MemoryCase{"--conventional 1024 --ems 128", 24},
                                           MemoryCase{"--conventional 1024 --ems 1024", 52}));

// A configuration file with the built-in settings and the given changes.
void write_config(const fs::path& dir, const std::function<void(core::ConfigRecord&)>& change) {
  core::ConfigRecord config;
  change(config);
  // The record is written raw into the test directory, where the program finds CONFIG.VX at start.
  std::ofstream out(dir / "CONFIG.VX", std::ios::binary);
  out.write(reinterpret_cast<const char*>(config.bytes().data()), static_cast<std::streamsize>(config.bytes().size()));
}

struct ConfiguredEmsCase {
  const char* name;
  std::uint16_t configured_kb;
  int blocks;  // with 20 conventional blocks and 4096 KB free
};

class ConfiguredEms : public CommandLine, public ::testing::WithParamInterface<ConfiguredEmsCase> {};

TEST_P(ConfiguredEms, DecidesTheExpandedBlocksTakenAtStart) {
  // The expanded KB the record asks for; 0 takes all that is free, and more than is free takes
  // none.
  write_config(dir, [](core::ConfigRecord& c) { c.set_word(core::ConfigRecord::kExpandedKb, GetParam().configured_kb); });
  const RunResult r = run("--headless --dump-page p.pbm --conventional 1024 --ems 4096");
  EXPECT_EQ(r.status, 3) << r.err;
  Pbm pbm;
  ASSERT_TRUE(read_pbm(dir / "p.pbm", pbm));
  EXPECT_EQ(pbm.height, 256 * GetParam().blocks);
}

// 512 KB is 16 blocks, all 4096 KB free is 128, and asking for 8192 KB leaves only the 20
// conventional blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, ConfiguredEms,
                         ::testing::Values(ConfiguredEmsCase{"Some", 512, 20 + 16},
                                           ConfiguredEmsCase{"AllFree", 0, 20 + 128},
                                           ConfiguredEmsCase{"MoreThanFree", 8192, 20}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CommandLine, ConfiguredPageWidthAndScreenModeAreUsedAtStart) {
  write_config(dir, [](core::ConfigRecord& c) {
    // 512 bytes a line is 4096 pels, so each 32 KB block holds 64 lines; 20 blocks make 1280.
    c.set_word(core::ConfigRecord::kPageWidth, 512);
    // Mode 0x06 gives the 640 by 200 screen, the mode F5 enters.
    c.set_byte(core::ConfigRecord::kScreenMode, 0x06);
  });
  write("k.keys", "<Esc>\n");
  const RunResult r = run("--headless --keys k.keys --dump-page p.pbm --screenshot s.pbm --conventional 1024 --ems 0");
  EXPECT_EQ(r.status, 3) << r.err;
  Pbm page, screen;
  ASSERT_TRUE(read_pbm(dir / "p.pbm", page));
  EXPECT_EQ(page.width, 4096);
  EXPECT_EQ(page.height, 20 * 64);
  ASSERT_TRUE(read_pbm(dir / "s.pbm", screen));
  EXPECT_EQ(screen.width, 640);
  EXPECT_EQ(screen.height, 200);
}

TEST_F(CommandLine, AnUnknownConfiguredModeFindsTheAdapter) {
  // An unknown mode in the record is passed over and the screen follows the adapter: 720 by 348
  // for herc.
  write_config(dir, [](core::ConfigRecord& c) { c.set_byte(core::ConfigRecord::kScreenMode, 0x13); });
  write("k.keys", "<Esc>\n");
  const RunResult r = run("--headless --keys k.keys --screenshot s.pbm --adapter herc");
  EXPECT_EQ(r.status, 3) << r.err;
  Pbm screen;
  ASSERT_TRUE(read_pbm(dir / "s.pbm", screen));
  EXPECT_EQ(screen.width, 720);
  EXPECT_EQ(screen.height, 348);
}

// ----------------------------------------------------------- screenshots

TEST_F(CommandLine, ViewModeScreenshotIsTheVgaScreenWithThePrompt) {
  // Esc on the root menu drops into VIEW mode; the script then runs out and the screenshot is
  // taken.
  write("view.keys", "<Esc>\n");
  const RunResult r = run("--headless --keys view.keys --screenshot view.pbm");
  EXPECT_EQ(r.status, 3);
  Pbm pbm;
  ASSERT_TRUE(read_pbm(dir / "view.pbm", pbm));
  EXPECT_EQ(pbm.width, 640);
  EXPECT_EQ(pbm.height, 480);
  // The menu is gone; the prompt is written from line 46 (32 plus one text
  // line) at pel 64; the rest of the blank picture is black.
  int lit_rows = 0;
  // Only the first 80 bytes, 640 pels, are read; any non-black byte marks a row lit, and lit rows
  // must lie within the 14 lines of one text row from 46.
  for (int y = 0; y < 480; ++y) {
    bool lit = false;
    for (int i = 0; i < 80; ++i) lit = lit || pbm.row(y)[i] != 0xFF;
    if (lit) {
      ++lit_rows;
      EXPECT_GE(y, 46) << "line " << y;
      EXPECT_LT(y, 46 + 14) << "line " << y;
    }
  }
  // More than five lit rows shows the prompt was drawn at all.
  EXPECT_GT(lit_rows, 5);
}

struct ShotCase {
  const char* name;
  const char* options;
  const char* keys;
  const char* file;
  int width;
  int height;
};

class Screenshot : public CommandLine, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(Screenshot, HasTheSizeOfTheMode) {
  const ShotCase c = GetParam();
  write("shot.keys", c.keys);
  const RunResult r = run(std::string("--headless --keys shot.keys --screenshot ") + c.file + " " + c.options);
  EXPECT_EQ(r.status, 3) << r.err;
  int width = 0, height = 0;
  // PBM files are checked whole; PNG files only by their header.
  if (std::string(c.file).ends_with(".pbm")) {
    Pbm pbm;
    ASSERT_TRUE(read_pbm(dir / c.file, pbm));
    width = pbm.width;
    height = pbm.height;
  } else {
    ASSERT_TRUE(png_size(dir / c.file, width, height));
  }
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
}

// F5 and F6 switch the VGA screen to the CGA modes; the other adapters set their size at start,
// and vga.png checks the default 640 by 480 as PNG.
INSTANTIATE_TEST_SUITE_P(
    Modes, Screenshot,
    ::testing::Values(ShotCase{"F5CgaMono", "", "<Esc> <F5>", "f5.pbm", 640, 200},
                      ShotCase{"F6CgaColour", "", "<Esc> <F6>", "f6.png", 320, 200},
                      ShotCase{"Hercules", "--adapter herc", "<Esc>", "herc.pbm", 720, 348},
                      ShotCase{"Ega", "--adapter ega", "<Esc>", "ega.png", 640, 350},
                      ShotCase{"Att", "--adapter att", "<Esc>", "att.pbm", 640, 400},
                      ShotCase{"Png", "", "<Esc>", "vga.png", 640, 480}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A picture that cannot be written is an error a script must notice: a
// message, status 1; a failing <Snap> ends the run there.
TEST_F(CommandLine, PicturesThatCannotBeWrittenEndWithStatusOne) {
  // The first Snap aims at a missing folder, so the run must end there and later.pbm must never be
  // written.
  write("snap.keys", "<Esc> <Snap missing/menu.pbm> <F5> <Snap later.pbm>\n");
  struct Case {
    const char* arguments;
    const char* file;
  };
  // The second case has no keys, so the screenshot is taken when the input runs out; the write
  // failure still turns status 3 into 1.
  const Case cases[] = {
      {"--headless --screenshot missing/s.png QY", "missing/s.png"},
      {"--headless --screenshot missing/s.pbm", "missing/s.pbm"},  // the script ran out
      {"--headless --dump-page missing/p.pbm QY", "missing/p.pbm"},
      {"--headless --keys snap.keys", "missing/menu.pbm"},
  };
  for (const Case& c : cases) {
    const RunResult r = run(c.arguments);
    EXPECT_EQ(r.status, 1) << c.arguments;
    EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "later.pbm")) << "the script stopped at the failing snap";
}

TEST_F(CommandLine, SnapWritesAScreenshotMidScript) {
  // A Snap before any key captures the menu on the 640 by 480 screen; after Esc and F5 the screen
  // is 200 lines.
  write("snap.keys", "<Snap menu.pbm> <Esc> <F5> <Snap cga.pbm>\n");
  const RunResult r = run("--headless --keys snap.keys");
  EXPECT_EQ(r.status, 3);
  Pbm menu, cga;
  ASSERT_TRUE(read_pbm(dir / "menu.pbm", menu));
  ASSERT_TRUE(read_pbm(dir / "cga.pbm", cga));
  EXPECT_EQ(menu.height, 480);
  EXPECT_EQ(cga.height, 200);
}

// ------------------------------------------------------ menu and VIEW

std::string sounds_of(const fs::path& log) { return read_all(log); }

TEST_F(CommandLine, EscInViewModeBlipsAndBlops) {
  // The first Esc leaves the root menu for VIEW mode; the second Esc and the Enter are read there.
  write("k.keys", "<Esc> <Esc> <Enter>\n");
  const RunResult r = run("--headless --keys k.keys --sound-log s.log");
  EXPECT_EQ(r.status, 3);
  // Esc on the root menu is silent; in VIEW mode Esc and Enter blip and blop.
  EXPECT_EQ(sounds_of(dir / "s.log"), "blip\nblop\nblip\nblop\n");
}

TEST_F(CommandLine, QuitNoReturnsToViewMode) {
  write("k.keys", "<Esc>\n");
  // N answers NO, which returns to VIEW mode, where the script's Esc is read.
  const RunResult r = run("--headless --keys k.keys --sound-log s.log QN");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(sounds_of(dir / "s.log"), "blip\nblop\n") << "Esc was read by VIEW mode, not by a menu";
}

TEST_F(CommandLine, SlashInViewModeShowsTheRootMenuAtItsFirstItem) {
  // From FILE, Left wraps to QUIT; YES then ends the program.
  write("k.keys", "<Esc> / <Left> <Enter> Y\n");
  const RunResult r = run("--headless --keys k.keys");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFarewell);
}

TEST_F(CommandLine, CtrlBreakBlopsAndShowsTheRootMenu) {
  // Ctrl-Break comes from VIEW mode; the root menu then takes Q and Y.
  write("k.keys", "<Esc> <Ctrl-Break> Q Y\n");
  const RunResult r = run("--headless --keys k.keys --sound-log s.log");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFarewell);
  EXPECT_EQ(sounds_of(dir / "s.log"), "blop\n");
}

// <Close> makes the request the window's close button makes. From the
// middle of a range selection it reaches the QUIT menu, as Ctrl-Break
// reaches the root menu, and the half-chosen range does nothing to the page.
TEST_F(CommandLine, ACloseRequestOffersTheQuitMenuAndLeavesThePageAlone) {
  // A box, then IMAGE/FIXED/NEGATE over a range whose second corner is never
  // given: QUIT/NO, and the Enter that would have ended the range reaches
  // VIEW mode instead.
  const std::string box = "\"DB\" <Enter> <Right> <Right> <Down> <Down> <Down> <Enter> <Esc> <Esc> / ";
  // Both scripts draw the same box; only close.keys goes on into the unfinished range and the
  // close request.
  write("box.keys", box + "\n");
  write("close.keys", box + "\"IFN\" <Enter> <Right> <Down> <Close> <Snap quit.pbm> \"N\" <Enter>\n");
  // Both runs use --ems 0, so the page dumps have one size and can be compared byte for byte.
  const RunResult before = run("--headless --ems 0 --keys box.keys --dump-page before.pbm");
  ASSERT_EQ(before.status, 3) << before.err;
  const RunResult closed = run("--headless --ems 0 --keys close.keys --dump-page after.pbm");
  ASSERT_EQ(closed.status, 3) << "the program is still running: " << closed.err;
  EXPECT_EQ(closed.out, "");
  EXPECT_TRUE(read_all(dir / "after.pbm") == read_all(dir / "before.pbm")) << "the page changed";

  test_support::ScreenReader screen(*test_support::read_pbm(dir / "quit.pbm"));
  using Ink = test_support::ScreenReader::Ink;
  // The quit menu's labels are padded to 79 characters to match the whole row read from the
  // screenshot.
  std::string labels = ui::quit_menu().labels;
  labels.resize(79, ' ');
  EXPECT_EQ(screen.read(0, 0, 79, 0, Ink::Either, 13), labels);
  EXPECT_TRUE(screen.inverted(0, 0, labels.substr(0, 7), 0, 13)) << "NO is highlighted";
}

TEST_F(CommandLine, ASecondCloseRequestWhileQuitAsksEndsTheProgram) {
  struct Case {
    const char* keys;
    int status;
  };
  // Status 0 and the farewell when a close request meets QUIT already asking; 3 when each close is
  // answered and the script runs out.
  const Case cases[] = {
      {"<Close> <Close>", 0},
      {"<Esc> <F10> <Close>", 0},              // QUIT asked from VIEW mode
      {"\"Q\" <Close>", 0},                    // QUIT chosen on the menu bar
      {"<Close> <Esc> <Close> <Esc>", 3},      // each close answered: back in VIEW mode
      {"<Close> <F1> <Close> <Esc> <Esc>", 3},  // the help screen is not QUIT
  };
  for (const Case& c : cases) {
    write("k.keys", c.keys);
    const RunResult r = run("--headless --keys k.keys");
    EXPECT_EQ(r.status, c.status) << c.keys;
    EXPECT_EQ(r.out, c.status == 0 ? kFarewell : "") << c.keys;
  }
}

TEST_F(CommandLine, F10InViewModeOffersTheQuitMenu) {
  // F10 shows the QUIT menu over VIEW mode, and Y answers it.
  write("k.keys", "<Esc> <F10> Y\n");
  const RunResult r = run("--headless --keys k.keys");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kFarewell);
}

// ---------------------------------------------------- macros and sound

struct MacroEntryCase {
  const char* name;
  const char* keys;
  bool stored;
};

class MacroEntry : public CommandLine, public ::testing::WithParamInterface<MacroEntryCase> {};

// ENVIRN/MACROS/n, a string that quits, then Alt-n from VIEW mode.
TEST_P(MacroEntry, StoresTheSlotThatAltDigitPlays) {
  // A stored slot plays /QY through Alt-n, showing the root menu and choosing QUIT and YES;
  // otherwise Alt-n does nothing and the script runs out.
  write("k.keys", GetParam().keys);
  const RunResult r = run("--headless --keys k.keys");
  if (GetParam().stored) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kFarewell);
  } else {
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "");
  }
}

// Enter and F1 end the string and store it; Esc abandons it, and Enter on an empty string stores
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Endings, MacroEntry,
    ::testing::Values(MacroEntryCase{"Enter", "E M 3 \"/QY\" <Enter> <Space> <Esc> <Esc> <Alt-3>", true},
                      MacroEntryCase{"F1", "E M 9 \"/QY\" <F1> <Space> <Esc> <Esc> <Alt-9>", true},
                      MacroEntryCase{"Esc", "E M 3 \"/QY\" <Esc> <Esc> <Esc> <Alt-3>", false},
                      MacroEntryCase{"Empty", "E M 3 <Enter> <Esc> <Esc> <Alt-3>", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(CommandLine, BlipQuietSilencesBlipAndBlopEverywhere) {
  // BLIP/QUIET, then Ctrl-Break, then Esc and Enter in VIEW mode.
  write("k.keys", "E C B Q <Space> <Ctrl-Break> <Esc> <Esc> <Enter>\n");
  RunResult r = run("--headless --keys k.keys --sound-log quiet.log");
  EXPECT_EQ(r.status, 3);
  // Not even Ctrl-Break's blop or VIEW mode's blip and blop is logged.
  EXPECT_EQ(sounds_of(dir / "quiet.log"), "");

  // BLIP/ON brings them back; its own notice already blips.
  write("k.keys", "E C B Q <Space> B O <Space> <Esc> <Esc> <Esc> <Esc>\n");
  r = run("--headless --keys k.keys --sound-log on.log");
  EXPECT_EQ(r.status, 3);
  // The ON notice blips, three Escs back out to VIEW mode silently, and the fourth blips and
  // blops.
  EXPECT_EQ(sounds_of(dir / "on.log"), "blip\nblip\nblop\n");
}

TEST_F(CommandLine, WithTalkOnMenuLettersAreSpoken) {
  write("k.keys", "E C T N <Space> <Esc> <Esc> Q Y\n");
  const RunResult r = run("--headless --keys k.keys --sound-log s.log");
  EXPECT_EQ(r.status, 0);
  // Silent by default (E, C, T, N), spoken after TALK/NO.
  EXPECT_EQ(sounds_of(dir / "s.log"), "blip\nsay Q\nsay Y\n");
}

}  // namespace
}  // namespace veldra
