// The command line: options wherever they stand, the rest typed as keys.

#include <gtest/gtest.h>

#include <fstream>

#include "../support/settings_rig.h"
#include "app/options.h"

namespace veldra {
namespace {

// Words that do not start with "--" are joined with single blanks into command_tail wherever they
// stand, so {"E", "C", "--headless", "D"} gives "E C D" with headless set. A "--" word ends the
// options, so a later "--headless" becomes tail text and headless stays false. No words at all
// give an empty tail.
TEST(Options, WordsThatAreNotOptionsFormTheCommandTail) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;
    bool headless;
  };
  const Case cases[] = {
      {{"--headless", "QY"}, "QY", true},
      {{"QY", "--headless"}, "QY", true},
      {{"FRMA/!PIC.MAC~~/QY"}, "FRMA/!PIC.MAC~~/QY", false},
      {{"E", "C", "--headless", "D"}, "E C D", true},
      {{"--", "--headless", "X"}, "--headless X", false},
      {{}, "", false},
  };
  // Each case parses into a fresh Options, and ASSERT_TRUE stops at the first refusal so that its
  // message is shown.
  for (const Case& c : cases) {
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parse_options(c.args, o, error)) << error;
    EXPECT_EQ(o.command_tail, c.tail);
    EXPECT_EQ(o.headless, c.headless);
  }
}

// Each list must be refused with a message. The refusals cover an unknown adapter, a size that is
// not a number, a negative EMS size, a zero scale, a drive with no "=", an unknown port, an option
// missing its value, an unknown option, and picture names not ending in pbm or png. The last list
// is a tail of 64 + 1 + 63 = 128 characters, one more than kCommandTailLimit, which is 127 (see
// the 63 + 1 + 63 case below).
TEST(Options, ValuesAreCheckedAndUnknownOptionsRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"--adapter", "tandy"},       {"--conventional", "abc"},    {"--ems", "-1"},
      {"--scale", "0"},             {"--drive", "C"},             {"--printer", "LPT9=x"},
      {"--keys"},                   {"--frobnicate"},             {"--screenshot", "s.gif"},
      {"--screenshot", "shot"},     {"--dump-page", "page.png"},  {"--dump-page", "page"},
      {"--headless", std::string(64, 'A'), std::string(63, 'B')}};  // 128 characters with the blank
  for (const auto& args : bad) {
    app::Options o;
    std::string error;
    // args[0] is printed so that a failure shows which list was wrongly accepted.
    EXPECT_FALSE(app::parse_options(args, o, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
  app::Options o;
  std::string error;
  // Lower-case drive letters and port names are stored upper-cased ('D', "LPT2"), "herc" selects
  // Hercules, and an EMS size of 0 is accepted where -1 is not.
  ASSERT_TRUE(app::parse_options({"--adapter", "herc", "--ems", "0", "--drive", "d=/tmp", "--printer",
                                  "lpt2=out.prn"},
                                 o, error));
  EXPECT_EQ(o.adapter, platform::Adapter::Hercules);
  EXPECT_EQ(o.ems_kb, 0);
  EXPECT_EQ(o.drives.at('D'), "/tmp");
  EXPECT_EQ(o.ports.at("LPT2"), "out.prn");
}

// A --drive value is LETTER=folder followed by optional ":ro" and ":full=N" in either order. A
// colon followed by anything else stays part of the folder name.
TEST(Options, DriveTakesWriteProtectAndFullDiskFaults) {
  struct Case {
    std::string value;
    std::string folder;
    bool read_only;
    std::optional<std::uint64_t> full_after;
  };
  const Case cases[] = {
      {"c=/srv/pics", "/srv/pics", false, std::nullopt},
      {"C=/srv/pics:ro", "/srv/pics", true, std::nullopt},
      {"C=/srv/pics:full=4096", "/srv/pics", false, 4096},
      {"C=/srv/pics:ro:full=0", "/srv/pics", true, 0},
      {"C=/srv/pics:full=10:ro", "/srv/pics", true, 10},
      {"C=/srv/a:b", "/srv/a:b", false, std::nullopt},  // a colon that is part of the folder
  };
  for (const Case& c : cases) {
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parse_options({"--drive", c.value}, o, error)) << c.value << ": " << error;
    EXPECT_EQ(o.drives.at('C'), c.folder) << c.value;
    const auto faults = o.drive_faults.find('C');
    // A drive given without faults may have no drive_faults entry, so a missing entry is compared
    // as a default DriveFaults.
    const platform::DriveFaults got = faults == o.drive_faults.end() ? platform::DriveFaults{} : faults->second;
    EXPECT_EQ(got.read_only, c.read_only) << c.value;
    EXPECT_EQ(got.full_after, c.full_after) << c.value;
  }
  // Refused values: "full=" with no number, with a negative number, or with a suffix after the
  // number, and an empty folder before ":ro".
  for (const std::string bad : {"C=/srv:full=", "C=/srv:full=-1", "C=/srv:full=12k", "C=:ro"}) {
    app::Options o;
    std::string error;
    EXPECT_FALSE(app::parse_options({"--drive", bad}, o, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(Options, PictureNamesInEitherCaseAndTheFullCommandTailAreTaken) {
  app::Options o;
  std::string error;
  ASSERT_TRUE(app::parse_options({"--screenshot", "S.PBM", "--dump-page", "p.Pbm", std::string(63, 'A'),
                                  std::string(63, 'B')},
                                 o, error))
      << error;
  // 63 + 1 + 63 = 127 characters, exactly the limit, is accepted whole.
  EXPECT_EQ(o.command_tail.size(), app::kCommandTailLimit);
  // The same Options is parsed into a second time, and a lower-case png name must still be
  // accepted.
  ASSERT_TRUE(app::parse_options({"--screenshot", "s.png"}, o, error)) << error;
}

// check_paths runs after parse_options and looks at the disk. A drive must name an existing
// folder, and the scanner must name an existing file. For a printer file, its folder must exist, a
// bare name is taken, and a "|" command is not checked.
TEST(Options, FoldersAndFilesTheOptionsNameMustBeThere) {
  test_support::ScratchDir dir;
  std::filesystem::create_directory(dir / "pictures");
  // The paper file is a one-pel plain PBM, so "--scanner" can name a file that really exists.
  std::ofstream(dir / "paper.pbm") << "P1\n1 1\n0\n";
  const std::string d = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    bool accepted;
  };
  const Case cases[] = {
      {{"--drive", "D=" + d + "/pictures"}, true},
      {{"--drive", "D=" + d + "/missing"}, false},
      {{"--drive", "D=" + d + "/paper.pbm"}, false},  // a file, not a folder
      {{"--scanner", d + "/paper.pbm"}, true},
      {{"--scanner", d + "/missing.pbm"}, false},
      {{"--scanner", d + "/pictures"}, false},
      {{"--printer", "LPT1=" + d + "/pictures/out.prn"}, true},
      {{"--printer", "LPT1=out.prn"}, true},  // beside the program, in the start folder
      {{"--printer", "COM2=|no-such-command"}, true},  // started only when the port is opened
      {{"--printer", "LPT2=" + d + "/missing/out.prn"}, false},
  };
  for (const Case& c : cases) {
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::parse_options(c.args, o, error)) << error;
    // args[1] is the option's value and is printed to tell the cases apart.
    EXPECT_EQ(app::check_paths(o, error), c.accepted) << c.args[1];
    if (!c.accepted) {
      // A refusal's message must name the option (args[0]) that pointed at the bad path.
      EXPECT_NE(error.find(c.args[0]), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace veldra
