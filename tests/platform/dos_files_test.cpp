// The DOS file layer on host folders: sizes and positions, directory search
// with wildcards and short aliases, paths that try to leave their drive,
// created files that replace the old one only when finished, and disk
// errors, ordinary and critical, from the host or injected.

#include "platform/dos_files.h"
#include "../support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <utime.h>

namespace veldra::platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Writes straight into the host folder, beside the DOS layer, so a test can set up files that the
// layer then finds; std::ofstream truncates, so an existing file is replaced whole.
void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Copies the characters as raw bytes with no terminator, so "old" gives a three-byte file.
void write_file(const fs::path& path, const std::string& text) { write_file(path, Bytes(text.begin(), text.end())); }

// Reads the whole host file as bytes, going round the DOS layer, so tests can see what really
// reached the disk; a file that cannot be opened reads as an empty vector.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Byte i is seed + 7*i modulo 256, so each test gets recognisable content that repeats only every
// 256 bytes; for example pattern_bytes(300, 3)[100] is (3 + 700) mod 256 = 191.
Bytes pattern_bytes(std::size_t count, std::uint8_t seed) {
  Bytes bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return bytes;
}

// Every entry of a folder, hidden ones too.
std::set<std::string> entries(const fs::path& folder) {
  // directory_iterator skips only "." and "..", so dot-files and leftover temporary files all show
  // up; tests use this to prove nothing extra was left behind.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Opens, reads at most 256 bytes in one call and closes; a failed open gives the marker text
// instead of throwing, so a failing comparison shows which name did not open.
std::string read_all(DosFiles& files, const std::string& dos_name) {
  const int handle = files.open(dos_name, Access::Read);
  if (!handle) return "<not opened>";
  std::string text(256, '\0');
  const long got = files.read(handle, reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  files.close(handle);
  // A negative read result means failure, and it becomes an empty string rather than a huge
  // size_t.
  text.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
  return text;
}

// Walks find_first then find_next until an empty result; the search position is kept inside
// DosFiles, so only one listing can run at a time on the same object.
std::vector<std::string> listing(DosFiles& files, const std::string& pattern) {
  std::vector<std::string> names;
  for (auto entry = files.find_first(pattern); entry; entry = files.find_next()) names.push_back(entry->name);
  return names;
}

// A critical-error handler that writes down what it was asked and gives
// the answers it was told to, then Cancel.
struct Handler {
  std::vector<CriticalError> asked;
  std::vector<CriticalAnswer> answers;
  std::function<void()> on_call;
  // The lambda captures this, so the Handler must outlive the DosFiles it is given to.
  CriticalHandler function() {
    return [this](const CriticalError& error) {
      asked.push_back(error);
      if (on_call) on_call();
      // Call n (counted from 1) gets answers[n-1] while there are enough answers; with answers
      // {Retry}, the first call gets Retry and the second gets Cancel. on_call runs first, so a
      // test can change the drive state the way a user would before answering.
      return asked.size() <= answers.size() ? answers[asked.size() - 1] : CriticalAnswer::Cancel;
    };
  }
};

// Sizes and positions ---------------------------------------------------------

TEST(DosFilesIo, SizeAndPositionFollowReadsAndSeeks) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "TEN.DAT", std::string("0123456789"));
  DosFiles files({{'C', dir.path()}});
  const int handle = files.open("C:\\TEN.DAT", Access::Read);
  ASSERT_NE(handle, 0);
  EXPECT_EQ(files.size(handle), 10);
  EXPECT_EQ(files.position(handle), 0);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(files.read(handle, buffer, 4), 4);
  EXPECT_EQ(files.position(handle), 4);
  ASSERT_TRUE(files.seek(handle, 8));
  EXPECT_EQ(files.position(handle), 8);
  // After the seek to 8, only bytes 8 and 9 of the ten are left, so a request for 4 gets 2 and
  // leaves the position at the end.
  EXPECT_EQ(files.read(handle, buffer, 4), 2) << "only two bytes are left";
  EXPECT_EQ(buffer[0], '8');
  EXPECT_EQ(buffer[1], '9');
  EXPECT_EQ(files.position(handle), 10);
  EXPECT_EQ(files.read(handle, buffer, 4), 0) << "0 at the end of the file";
  EXPECT_TRUE(files.close(handle));
  // After close, the handle number is stale, and every call on it fails with -1 and sets
  // BadHandle.
  EXPECT_EQ(files.size(handle), -1) << "a closed handle";
  EXPECT_EQ(files.read(handle, buffer, 1), -1);
  EXPECT_EQ(files.last_failure().error, DiskError::BadHandle);
}

TEST(DosFilesIo, CreatedFileGrowsAndReadsBack) {
  test_support::ScratchDir dir;
  DosFiles files({{'C', dir.path()}});
  const int handle = files.create("OUT.BIN");
  ASSERT_NE(handle, 0);
  // 300 bytes is more than one 256-byte run of the pattern, so the read-back check at offset 100
  // is against known content.
  const Bytes bytes = pattern_bytes(300, 3);
  EXPECT_EQ(files.write(handle, bytes.data(), bytes.size()), 300);
  EXPECT_EQ(files.size(handle), 300);
  EXPECT_EQ(files.position(handle), 300);
  // A handle from create can also read, and seeking back inside data written so far returns it
  // before the file is closed.
  ASSERT_TRUE(files.seek(handle, 100));
  std::uint8_t back[4] = {};
  EXPECT_EQ(files.read(handle, back, 4), 4);
  EXPECT_EQ(back[0], bytes[100]);
  EXPECT_EQ(files.position(handle), 104);
  // A zero-length write is refused with its own error rather than treated as a harmless no-op.
  EXPECT_EQ(files.write(handle, bytes.data(), 0), -1) << "a write of nothing is refused";
  EXPECT_EQ(files.last_failure().error, DiskError::NothingToWrite);
  EXPECT_TRUE(files.close(handle));
  EXPECT_EQ(read_file(dir.path() / "OUT.BIN"), bytes);
}

TEST(DosFilesIo, ReadOnlyHandleRefusesWrites) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "A.DAT", std::string("abc"));
  DosFiles files({{'C', dir.path()}});
  const int handle = files.open("A.DAT", Access::Read);
  ASSERT_NE(handle, 0);
  const std::uint8_t byte = 'x';
  EXPECT_EQ(files.write(handle, &byte, 1), -1);
  // A write on a read-only handle is an ordinary failure: it is not critical and the handler is
  // never asked.
  EXPECT_EQ(files.last_failure().error, DiskError::AccessDenied);
  EXPECT_FALSE(files.last_failure().critical);
  files.close(handle);
  EXPECT_EQ(read_file(dir.path() / "A.DAT"), Bytes({'a', 'b', 'c'}));
}

// Directory search, wildcards and aliases ---------------------------------------

// Host names of all kinds; what the program sees of them is in the table below.
void make_mixed_folder(const fs::path& dir, const std::vector<std::string>& order) {
  // Every host file holds "host file " plus its own host name, so read_all shows exactly which
  // host file an alias reached.
  for (const std::string& name : order) write_file(dir / name, "host file " + name);
  fs::create_directory(dir / "sub");
  write_file(dir / ".hidden", std::string("hidden"));
}

// Both "PIC.PCX" and "pic.pcx" exist side by side, which needs a case-sensitive host folder; the
// others are names that are not valid 8.3 names: too long, with spaces, with two dots, with
// non-ASCII bytes, or with no extension.
const std::vector<std::string> kMixedNames = {"PIC.PCX",  "pic.pcx",   "README",         "Long File Name.tiff",
                                              "a.b.c",    "caf\xc3\xa9.txt", "longfile2.tiff"};

TEST(DosFilesSearch, WildcardsMatchDosNamesAndAliases) {
  test_support::ScratchDir dir;
  make_mixed_folder(dir.path(), kMixedNames);
  DosFiles files({{'C', dir.path()}});
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // Each expected list is in ascending byte order of the DOS names, so the equality check also
  // fixes the order in which the listing comes out.
  const std::vector<Case> cases = {
      {"*.*", {"AB~1.C", "CAF_~1.TXT", "LONGFI~1.TIF", "LONGFI~2.TIF", "PIC.PCX", "PIC~1.PCX", "README"}},
      {"C:\\*.*", {"AB~1.C", "CAF_~1.TXT", "LONGFI~1.TIF", "LONGFI~2.TIF", "PIC.PCX", "PIC~1.PCX", "README"}},
      {"*", {"README"}},  // no extension
      {"*.PCX", {"PIC.PCX", "PIC~1.PCX"}},
      {"*.pcx", {"PIC.PCX", "PIC~1.PCX"}},
      {"P*.*", {"PIC.PCX", "PIC~1.PCX"}},
      {"*.T*", {"CAF_~1.TXT", "LONGFI~1.TIF", "LONGFI~2.TIF"}},
      {"LONGFI~?.TIF", {"LONGFI~1.TIF", "LONGFI~2.TIF"}},
      {"?EADME", {"README"}},
      {"README.*", {"README"}},
      {"readme", {"README"}},
      {"PIC.PC?", {"PIC.PCX"}},
      {"PIC?.PCX", {"PIC.PCX"}},  // ? also matches the blank after a short name
      {"NOSUCH.*", {}},
      {"SUB", {}},       // folders are not listed
      {"*.HIDDEN", {}},  // nor hidden files
      {"\\NOFOLDER\\*.*", {}},
  };
  // The pattern is added to the failure message so the failing row of the table can be found.
  for (const Case& c : cases) EXPECT_EQ(listing(files, c.pattern), c.names) << c.pattern;
}

// Two folders get the same names made in opposite order; the test requires that the aliases do not
// depend on creation order.
TEST(DosFilesSearch, AliasesAreTheSameWhateverOrderTheFilesWereMadeIn) {
  test_support::ScratchDir first, second;
  make_mixed_folder(first.path(), kMixedNames);
  std::vector<std::string> reversed(kMixedNames.rbegin(), kMixedNames.rend());
  make_mixed_folder(second.path(), reversed);
  DosFiles a({{'C', first.path()}});
  DosFiles b({{'C', second.path()}});
  const auto names = listing(a, "*.*");
  EXPECT_EQ(names, listing(b, "*.*"));
  // Listing a second time on the same object must not hand out new numbers.
  EXPECT_EQ(names, listing(a, "*.*")) << "asking again gives the same names";
  // Each alias leads to the same host file in both folders.
  for (const std::string& name : names) EXPECT_EQ(read_all(a, name), read_all(b, name)) << name;
}

TEST(DosFilesSearch, OpeningAnAliasOpensItsHostFile) {
  test_support::ScratchDir dir;
  make_mixed_folder(dir.path(), kMixedNames);
  DosFiles files({{'C', dir.path()}});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"LONGFI~1.TIF", "Long File Name.tiff"},
      {"longfi~2.tif", "longfile2.tiff"},
      {"C:\\CAF_~1.TXT", "caf\xc3\xa9.txt"},
      {"AB~1.C", "a.b.c"},
      {"PIC.PCX", "PIC.PCX"},
      {"pic.pcx", "PIC.PCX"},  // the name that is already 8.3 wins
      {"PIC~1.PCX", "pic.pcx"},
      {"readme", "README"},
  };
  // "pic.pcx" already has the form of a valid 8.3 name in any case, so it reaches the host file
  // PIC.PCX; the lowercase host file can be reached only through its alias PIC~1.PCX.
  for (const auto& [dos, host] : cases) EXPECT_EQ(read_all(files, dos), "host file " + host) << dos;
  // Hidden host files are neither listed nor openable by name.
  EXPECT_EQ(files.open(".hidden", Access::Read), 0);
}

TEST(DosFilesSearch, LongFolderNamesHaveAliasesToo) {
  test_support::ScratchDir dir;
  fs::create_directory(dir.path() / "My Pictures");
  write_file(dir.path() / "My Pictures" / "cat.mac", std::string("meow"));
  DosFiles files({{'C', dir.path()}});
  // The folder "My Pictures" has a space and is longer than eight characters, so it is reached
  // only through its alias, in paths as well as in patterns.
  EXPECT_EQ(listing(files, "C:\\MYPICT~1\\*.MAC"), std::vector<std::string>{"CAT.MAC"});
  EXPECT_EQ(read_all(files, "C:\\MYPICT~1\\CAT.MAC"), "meow");
  // Mixed case and a ".." that climbs out of the aliased folder and back into it still resolve to
  // the same file.
  EXPECT_EQ(read_all(files, "C:\\mypict~1\\..\\MYPICT~1\\cat.mac"), "meow");
}

TEST(DosFilesSearch, EntriesCarryDateAndSize) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "DATED.VLZ", pattern_bytes(1234, 0));
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from zero, so month 2 is the third month and appears as
  // "03" in date_text.
  when.tm_year = 94;
  when.tm_mon = 2;
  when.tm_mday = 15;
  when.tm_hour = 12;
  when.tm_min = 34;
  // tm_isdst of -1 lets mktime decide daylight saving, so the local time read back is still 12:34.
  when.tm_isdst = -1;
  const utimbuf times{std::mktime(&when), std::mktime(&when)};
  ASSERT_EQ(::utime((dir.path() / "DATED.VLZ").c_str(), &times), 0);
  write_file(dir.path() / "EMPTY.VLZ", Bytes{});
  DosFiles files({{'C', dir.path()}});
  // DATED.VLZ comes before EMPTY.VLZ in the sorted listing, so find_first returns the dated file
  // and find_next returns the empty one.
  const auto entry = files.find_first("*.VLZ");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->name, "DATED.VLZ");
  EXPECT_EQ(entry->size, 1234u);
  EXPECT_EQ(entry->date_text(), "03/15/94");
  EXPECT_EQ(entry->hour, 12);
  EXPECT_EQ(entry->minute, 34);
  const auto empty = files.find_next();
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_FALSE(files.find_next());
}

// Paths that try to leave their drive -----------------------------------------

TEST(DosFilesPaths, NothingResolvesOutsideTheDrive) {
  test_support::ScratchDir top;
  const fs::path drive = top.path() / "drive";
  const fs::path outside = top.path() / "outside";
  fs::create_directories(drive / "SUB");
  fs::create_directories(outside);
  write_file(outside / "SECRET.TXT", std::string("secret"));
  write_file(drive / "INSIDE.TXT", std::string("inside"));
  // Four links: a folder link and a file link that point outside, a dangling link whose target
  // would be created outside, and a file link that stays inside the drive.
  fs::create_directory_symlink(outside, drive / "LINK");
  fs::create_symlink(outside / "SECRET.TXT", drive / "SECRET.LNK");
  fs::create_symlink(outside / "NEW.TXT", drive / "DANGLE.TXT");
  fs::create_symlink(drive / "INSIDE.TXT", drive / "ALSO.TXT");
  DosFiles files({{'C', drive}});

  // These cover relative climbs with and without a drive letter, climbs through a subfolder,
  // forward slashes, absolute host paths, links leading out, and an unknown drive letter.
  const std::vector<std::string> leaving = {
      "..\\OUTSIDE\\SECRET.TXT",
      "C:..\\OUTSIDE\\SECRET.TXT",
      "C:\\..\\OUTSIDE\\SECRET.TXT",
      "SUB\\..\\..\\OUTSIDE\\SECRET.TXT",
      "..\\..\\..\\..\\..\\..\\..\\ETC\\PASSWD",
      "../outside/SECRET.TXT",
      (outside / "SECRET.TXT").string(),  // a host path
      "/etc/passwd",
      "LINK\\SECRET.TXT",
      "SECRET.LNK",
      "DANGLE.TXT",
      "Z:\\SECRET.TXT",  // no such drive
  };
  // Each path is tried with every operation, because resolving, opening, creating and deleting
  // could each follow a different route to the host.
  for (const std::string& path : leaving) {
    EXPECT_FALSE(files.resolve(path)) << path;
    EXPECT_FALSE(files.exists(path)) << path;
    EXPECT_EQ(files.open(path, Access::Read), 0) << path;
    const int created = files.create(path);
    EXPECT_EQ(created, 0) << path;
    // If a create wrongly succeeded, abandoning it keeps a temporary file from hiding the real
    // failure in the outside check.
    if (created) files.abandon(created);
    EXPECT_FALSE(files.remove(path)) << path;
  }
  // Creating through DANGLE.TXT must not make NEW.TXT outside.
  EXPECT_EQ(entries(outside), std::set<std::string>{"SECRET.TXT"}) << "nothing was made outside";
  EXPECT_EQ(read_file(outside / "SECRET.TXT"), Bytes({'s', 'e', 'c', 'r', 'e', 't'}));
  // Links that stay inside are ordinary files; those leading out are not listed.
  EXPECT_EQ(read_all(files, "ALSO.TXT"), "inside");
  // LINK is a folder and is not listed anyway, SUB is left out as a folder, and the two links
  // leading out are left out, so only the file and the inside link remain.
  EXPECT_EQ(listing(files, "*.*"), (std::vector<std::string>{"ALSO.TXT", "INSIDE.TXT"}));
  // The root itself and a climb that comes back down stay allowed.
  EXPECT_EQ(read_all(files, "SUB\\..\\INSIDE.TXT"), "inside");
  // A climb that stays within the drive, and the root itself, must still work, so the checks above
  // are not met by refusing every "..".
  EXPECT_TRUE(files.resolve("C:\\"));
}

// Created files replace the old one only when finished ------------------------

TEST(DosFilesCreate, OldFileStaysUntilTheNewOneIsClosed) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "PIC.VLZ", std::string("old"));
  DosFiles files({{'C', dir.path()}});
  const int handle = files.create("PIC.VLZ");
  ASSERT_NE(handle, 0);
  const std::uint8_t bytes[] = {'n', 'e', 'w', '!'};
  ASSERT_EQ(files.write(handle, bytes, 4), 4);
  // While the new content is being written, other readers still see the old file under the same
  // name.
  EXPECT_EQ(read_all(files, "PIC.VLZ"), "old");
  // The new content is written to a separate host file that the listing hides.
  EXPECT_EQ(listing(files, "*.*"), std::vector<std::string>{"PIC.VLZ"}) << "the file being written is hidden";
  ASSERT_TRUE(files.close(handle));
  EXPECT_EQ(read_all(files, "PIC.VLZ"), "new!");
  // After close, the new content has taken the old name and no temporary host file is left in the
  // folder.
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"PIC.VLZ"});
}

TEST(DosFilesCreate, NewNamesAreStoredTheWayDosWouldStoreThem) {
  test_support::ScratchDir dir;
  DosFiles files({{'C', dir.path()}});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"new.pcx", "NEW.PCX"}, {"LONGFILENAME.TIFF", "LONGFILE.TIF"}, {"NOEXT.", "NOEXT"}};
  for (const auto& [dos, host] : cases) {
    const int handle = files.create(dos);
    ASSERT_NE(handle, 0) << dos;
    const std::uint8_t byte = 1;
    files.write(handle, &byte, 1);
    ASSERT_TRUE(files.close(handle));
    EXPECT_TRUE(fs::exists(dir.path() / host)) << dos;
  }
  // Wildcards, '+', a second dot and an empty base name are refused as BadName before any disk
  // work, so they are never critical.
  for (const char* bad : {"A*.PCX", "A?.PCX", "A+B.PCX", "A.B.C", ".PCX"}) {
    EXPECT_EQ(files.create(bad), 0) << bad;
    EXPECT_EQ(files.last_failure().error, DiskError::BadName) << bad;
    EXPECT_FALSE(files.last_failure().critical);
  }
}

// Whether the driver abandons the file or simply closes it (as the
// critical-error notice's Cancel does), a file a write failed on never
// takes the old one's place.
class DosFilesFailedWrite : public testing::TestWithParam<bool> {};

TEST_P(DosFilesFailedWrite, ThenAbandonedOrClosedKeepsTheOldFile) {
  const bool abandon = GetParam();
  test_support::ScratchDir dir;
  const Bytes old = pattern_bytes(500, 11);
  write_file(dir.path() / "PAGE.VLZ", old);
  // DriveFaults{false, 100}: not write-protected, and the test expects the disk to fill after 100
  // bytes on this drive.
  DosFiles files({{'C', Drive(dir.path(), DriveFaults{false, 100})}});
  Handler handler;
  files.set_critical_handler(handler.function());

  const int handle = files.create("PAGE.VLZ");
  ASSERT_NE(handle, 0);
  const Bytes fresh = pattern_bytes(64, 200);
  EXPECT_EQ(files.write(handle, fresh.data(), fresh.size()), 64);
  // The second 64-byte write would bring the total to 128, past 100; bytes_written of 100 shows
  // that 36 bytes of it got to the disk before it failed.
  EXPECT_EQ(files.write(handle, fresh.data(), fresh.size()), -1) << "the disk fills after 100 bytes";
  ASSERT_EQ(handler.asked.size(), 1u);
  EXPECT_EQ(handler.asked[0].error, DiskError::DiskFull);
  EXPECT_EQ(handler.asked[0].operation, FileOperation::Write);
  EXPECT_EQ(handler.asked[0].drive, 'C');
  EXPECT_EQ(files.last_failure().error, DiskError::DiskFull);
  EXPECT_TRUE(files.last_failure().critical);
  // The handler was given no answers, so it returns Cancel and the write gives up.
  EXPECT_EQ(files.last_failure().answer, CriticalAnswer::Cancel);
  EXPECT_EQ(files.bytes_written('C'), 100u);

  if (abandon) {
    EXPECT_TRUE(files.abandon(handle));
  } else {
    // A plain close of a file a write failed on reports the earlier DiskFull again and does not
    // put the file in place.
    EXPECT_FALSE(files.close(handle));
    EXPECT_EQ(files.last_failure().error, DiskError::DiskFull);
  }
  EXPECT_EQ(files.size(handle), -1) << "closed either way";
  // The temporary host file is removed either way, so the folder holds only the untouched old
  // file.
  EXPECT_EQ(read_file(dir.path() / "PAGE.VLZ"), old);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"PAGE.VLZ"}) << "the temporary file is gone";
}

INSTANTIATE_TEST_SUITE_P(DosFilesCreate, DosFilesFailedWrite, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param_info) {
                           // The test names come from the bool parameter, so the two runs are
                           // named after how the file was finished.
                           return std::string(param_info.param ? "Abandoned" : "Closed");
                         });

TEST(DosFilesCreate, OperationCutShortKeepsTheOldFile) {
  test_support::ScratchDir dir;
  const Bytes old = pattern_bytes(50, 1);
  write_file(dir.path() / "KEEP.VX", old);
  {
    // The DosFiles lives only in this block, so its destructor runs with the created file still
    // open.
    DosFiles files({{'C', dir.path()}});
    const int handle = files.create("KEEP.VX");
    ASSERT_NE(handle, 0);
    const Bytes fresh = pattern_bytes(20, 9);
    ASSERT_EQ(files.write(handle, fresh.data(), fresh.size()), 20);
    // Never closed: the program was left.
  }
  // Leaving the block without close must leave the old content and clean up the temporary file.
  EXPECT_EQ(read_file(dir.path() / "KEEP.VX"), old);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"KEEP.VX"});
}

TEST(DosFilesCreate, CloseThatCannotFinishKeepsTheOldFile) {
  test_support::ScratchDir dir;
  const Bytes old = pattern_bytes(50, 1);
  write_file(dir.path() / "KEEP.VX", old);
  DosFiles files({{'C', dir.path()}});
  Handler handler;
  // Leave is recorded as the answer but does not keep the handle open: close still fails and the
  // handle is closed.
  handler.answers = {CriticalAnswer::Leave};
  files.set_critical_handler(handler.function());
  const int handle = files.create("KEEP.VX");
  const Bytes fresh = pattern_bytes(20, 9);
  ASSERT_EQ(files.write(handle, fresh.data(), fresh.size()), 20);
  // The injected ENOSPC hits the close, the step that would put the new file in place, after all
  // 20 bytes were written without error.
  files.inject_host_error(FileOperation::Close, ENOSPC);
  EXPECT_FALSE(files.close(handle));
  EXPECT_EQ(handler.asked.size(), 1u);
  EXPECT_EQ(files.last_failure().error, DiskError::DiskFull);
  EXPECT_EQ(files.last_failure().answer, CriticalAnswer::Leave);
  EXPECT_EQ(read_file(dir.path() / "KEEP.VX"), old);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"KEEP.VX"});
  EXPECT_EQ(files.size(handle), -1) << "the handle is closed all the same";
}

// Write-protected drives ------------------------------------------------------

TEST(DosFilesReadOnlyDrive, OpensAndReadsButRefusesToWrite) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "SCAN.PCX", std::string("picture"));
  // DriveFaults{true, nullopt}: write-protected, with no byte limit on the disk.
  DosFiles files({{'C', Drive(dir.path(), DriveFaults{true, std::nullopt})}});
  Handler handler;
  files.set_critical_handler(handler.function());

  EXPECT_EQ(read_all(files, "SCAN.PCX"), "picture");
  EXPECT_EQ(listing(files, "*.PCX"), std::vector<std::string>{"SCAN.PCX"});
  EXPECT_TRUE(handler.asked.empty());

  // Opening for writing is a refused open, not a disk error.
  EXPECT_EQ(files.open("SCAN.PCX", Access::ReadWrite), 0);
  EXPECT_EQ(files.last_failure().error, DiskError::WriteProtected);
  EXPECT_FALSE(files.last_failure().critical);
  EXPECT_TRUE(handler.asked.empty());

  EXPECT_EQ(files.create("SCAN.PCX"), 0);
  ASSERT_EQ(handler.asked.size(), 1u);
  EXPECT_EQ(handler.asked[0].error, DiskError::WriteProtected);
  EXPECT_EQ(handler.asked[0].operation, FileOperation::Create);
  EXPECT_TRUE(files.last_failure().critical);
  // The second create and the remove each ask the handler once more, which makes three calls; the
  // third call is the Delete.
  EXPECT_EQ(files.create("NEW.PCX"), 0);
  EXPECT_FALSE(files.remove("SCAN.PCX"));
  EXPECT_EQ(handler.asked.size(), 3u);
  EXPECT_EQ(handler.asked[2].operation, FileOperation::Delete);
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"SCAN.PCX"});
  EXPECT_EQ(read_file(dir.path() / "SCAN.PCX"), Bytes({'p', 'i', 'c', 't', 'u', 'r', 'e'}));
}

TEST(DosFilesReadOnlyDrive, RetryAfterTheDiskIsFreedCreates) {
  test_support::ScratchDir dir;
  DosFiles files({{'C', Drive(dir.path(), DriveFaults{true, std::nullopt})}});
  Handler handler;
  handler.answers = {CriticalAnswer::Retry};
  // The user slides the write-protect tab, then answers Retry.
  handler.on_call = [&] { files.set_drive_faults('C', DriveFaults{}); };
  files.set_critical_handler(handler.function());
  const int handle = files.create("NEW.PCX");
  ASSERT_NE(handle, 0);
  EXPECT_EQ(handler.asked.size(), 1u);
  // A retry that succeeds leaves last_failure at None, so the failure that came before it is not
  // reported.
  EXPECT_EQ(files.last_failure().error, DiskError::None);
  EXPECT_TRUE(files.close(handle));
  EXPECT_TRUE(fs::exists(dir.path() / "NEW.PCX"));
}

// Critical errors and ordinary failures --------------------------------------

enum class Step { Open, Create, Read, Write, Close, Delete };

// One row of the error table: the step to run, the host errno to inject into it, and the DiskError
// and critical flag the layer must report.
struct ErrorCase {
  const char* what;
  Step step;
  int host_errno;
  DiskError error;
  bool critical;
};

class DosFilesErrors : public testing::TestWithParam<ErrorCase> {};

// Runs the step with the host error injected into it; true when it worked.
bool run_step(DosFiles& files, Step step) {
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  std::uint8_t back[4] = {};
  // Each step first does what it needs to reach the operation under test; an injected Close error,
  // for example, needs a created and written file first.
  switch (step) {
    case Step::Open: {
      const int handle = files.open("OLD.DAT", Access::Read);
      if (handle) files.close(handle);
      return handle != 0;
    }
    case Step::Create: {
      const int handle = files.create("NEW.DAT");
      // The created file is abandoned at once so that NEW.DAT never appears in the folder.
      if (handle) files.abandon(handle);
      return handle != 0;
    }
    case Step::Read: {
      const int handle = files.open("OLD.DAT", Access::Read);
      if (!handle) return false;
      return files.read(handle, back, 4) == 4;
    }
    case Step::Write: {
      const int handle = files.create("NEW.DAT");
      return handle && files.write(handle, bytes, 4) == 4;
    }
    case Step::Close: {
      const int handle = files.create("NEW.DAT");
      return handle && files.write(handle, bytes, 4) == 4 && files.close(handle);
    }
    case Step::Delete: return files.remove("OLD.DAT");
  }
  // Reached only for a value outside the enum.
  return false;
}

// Maps each test step to the FileOperation that inject_host_error and last_failure use for it.
FileOperation operation_of(Step step) {
  switch (step) {
    case Step::Open: return FileOperation::Open;
    case Step::Create: return FileOperation::Create;
    case Step::Read: return FileOperation::Read;
    case Step::Write: return FileOperation::Write;
    case Step::Close: return FileOperation::Close;
    case Step::Delete: return FileOperation::Delete;
  }
  return FileOperation::Open;
}

TEST_P(DosFilesErrors, ReachTheHandlerOnlyWhenCritical) {
  const ErrorCase& c = GetParam();
  test_support::ScratchDir dir;
  write_file(dir.path() / "OLD.DAT", std::string("old data"));
  DosFiles files({{'C', dir.path()}});
  Handler handler;
  files.set_critical_handler(handler.function());
  // The injected error applies only to the operation of this row, so the setup steps in run_step
  // (open, create, write) still succeed.
  files.inject_host_error(operation_of(c.step), c.host_errno);
  EXPECT_FALSE(run_step(files, c.step));
  EXPECT_EQ(files.last_failure().error, c.error);
  EXPECT_EQ(files.last_failure().operation, operation_of(c.step));
  EXPECT_EQ(files.last_failure().critical, c.critical);
  // The handler has no answers, so a critical error gets Cancel from it, and a failure that is not
  // critical must not reach it at all.
  EXPECT_EQ(handler.asked.size(), c.critical ? 1u : 0u);
  if (c.critical) {
    EXPECT_EQ(handler.asked[0].error, c.error);
    EXPECT_EQ(files.last_failure().answer, CriticalAnswer::Cancel);
  } else {
    // A failure that is not critical carries no answer at all, not even Cancel.
    EXPECT_FALSE(files.last_failure().answer);
  }
  EXPECT_EQ(read_file(dir.path() / "OLD.DAT"), Bytes({'o', 'l', 'd', ' ', 'd', 'a', 't', 'a'}))
      << "the old file is untouched";
  // NEW.DAT must not exist afterwards, even for the Write and Close rows whose run_step created
  // it.
  EXPECT_FALSE(fs::exists(dir.path() / "NEW.DAT"));
}

INSTANTIATE_TEST_SUITE_P(
    DosFiles, DosFilesErrors,
    testing::Values(ErrorCase{"OpenMissing", Step::Open, ENOENT, DiskError::NotFound, false},
                    ErrorCase{"OpenRefused", Step::Open, EACCES, DiskError::AccessDenied, false},
                    ErrorCase{"OpenReadOnlyFs", Step::Open, EROFS, DiskError::WriteProtected, false},
                    ErrorCase{"OpenDeviceFails", Step::Open, EIO, DiskError::IoError, true},
                    ErrorCase{"CreateRefused", Step::Create, EACCES, DiskError::AccessDenied, false},
                    ErrorCase{"CreateDiskFull", Step::Create, ENOSPC, DiskError::DiskFull, true},
                    ErrorCase{"CreateOverQuota", Step::Create, EDQUOT, DiskError::DiskFull, true},
                    ErrorCase{"CreateDeviceFails", Step::Create, EIO, DiskError::IoError, true},
                    ErrorCase{"CreateReadOnlyFs", Step::Create, EROFS, DiskError::WriteProtected, true},
                    ErrorCase{"ReadDeviceFails", Step::Read, EIO, DiskError::IoError, true},
                    ErrorCase{"WriteDiskFull", Step::Write, ENOSPC, DiskError::DiskFull, true},
                    ErrorCase{"WriteOverQuota", Step::Write, EDQUOT, DiskError::DiskFull, true},
                    ErrorCase{"WriteDeviceFails", Step::Write, EIO, DiskError::IoError, true},
                    ErrorCase{"CloseDiskFull", Step::Close, ENOSPC, DiskError::DiskFull, true},
                    ErrorCase{"CloseDeviceFails", Step::Close, EIO, DiskError::IoError, true},
                    ErrorCase{"DeleteRefused", Step::Delete, EACCES, DiskError::AccessDenied, false},
                    ErrorCase{"DeleteDeviceFails", Step::Delete, EIO, DiskError::IoError, true}),
    [](const testing::TestParamInfo<ErrorCase>& param_info) { return std::string(param_info.param.what); });

// A missing file or folder is ordinary, so a program can try the next extension without a critical
// notice; NAME.PCC is still read right after the failed open.
TEST(DosFilesErrorsPlain, MissingFileIsAnOrdinaryFailureSoTheNextNameCanBeTried) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "NAME.PCC", std::string("pcc"));
  DosFiles files({{'C', dir.path()}});
  Handler handler;
  files.set_critical_handler(handler.function());
  EXPECT_EQ(files.open("NAME.PCX", Access::Read), 0);
  EXPECT_EQ(files.last_failure().error, DiskError::NotFound);
  EXPECT_FALSE(files.last_failure().critical);
  EXPECT_EQ(read_all(files, "NAME.PCC"), "pcc");
  // A missing folder in the path gives PathNotFound, which is a different error from NotFound for
  // a missing file.
  EXPECT_EQ(files.open("NOFOLDER\\NAME.PCX", Access::Read), 0);
  EXPECT_EQ(files.last_failure().error, DiskError::PathNotFound);
  EXPECT_TRUE(handler.asked.empty());
}

TEST(DosFilesErrorsPlain, FileThatVanishesAfterTheSearchIsNotFound) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "GONE.PCX", std::string("x"));
  DosFiles files({{'C', dir.path()}});
  Handler handler;
  files.set_critical_handler(handler.function());
  // A search result does not keep the file, so one removed on the host after the search is simply
  // not found.
  ASSERT_TRUE(files.find_first("*.PCX"));
  ASSERT_TRUE(files.exists("GONE.PCX"));
  fs::remove(dir.path() / "GONE.PCX");
  EXPECT_EQ(files.open("GONE.PCX", Access::Read), 0);
  EXPECT_EQ(files.last_failure().error, DiskError::NotFound);
  EXPECT_TRUE(handler.asked.empty());
}

TEST(DosFilesErrorsPlain, RetryRepeatsTheRead) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "DATA.BIN", std::string("abcdef"));
  DosFiles files({{'C', dir.path()}});
  Handler handler;
  handler.answers = {CriticalAnswer::Retry, CriticalAnswer::Retry};
  files.set_critical_handler(handler.function());
  const int handle = files.open("DATA.BIN", Access::Read);
  ASSERT_NE(handle, 0);
  // The third argument makes the injected EIO hit the next two reads; each is answered Retry, and
  // the third attempt reads all six bytes.
  files.inject_host_error(FileOperation::Read, EIO, 2);
  std::uint8_t buffer[6] = {};
  EXPECT_EQ(files.read(handle, buffer, 6), 6);
  EXPECT_EQ(handler.asked.size(), 2u);
  EXPECT_EQ(std::string(buffer, buffer + 6), "abcdef");
  EXPECT_EQ(files.last_failure().error, DiskError::None);
}

TEST(DosFilesErrorsPlain, RetryOnAFullDiskGoesOnWhereTheWriteStopped) {
  test_support::ScratchDir dir;
  DosFiles files({{'C', Drive(dir.path(), DriveFaults{false, 10})}});
  Handler handler;
  handler.answers = {CriticalAnswer::Retry};
  // The handler removes the 10-byte limit before answering Retry, so the write can go on.
  handler.on_call = [&] { files.set_drive_faults('C', DriveFaults{}); };  // room made
  files.set_critical_handler(handler.function());
  const int handle = files.create("BIG.BIN");
  const Bytes bytes = pattern_bytes(40, 5);
  // The write reports all 40 bytes, and the file must equal the pattern exactly, so the retry goes
  // on from byte 10 without writing the first ten bytes again.
  EXPECT_EQ(files.write(handle, bytes.data(), bytes.size()), 40);
  EXPECT_EQ(handler.asked.size(), 1u);
  ASSERT_TRUE(files.close(handle));
  EXPECT_EQ(read_file(dir.path() / "BIG.BIN"), bytes);
}

TEST(DosFilesErrorsPlain, HandlerThatClosesTheFileEndsTheRead) {
  test_support::ScratchDir dir;
  write_file(dir.path() / "DATA.BIN", std::string("abcdef"));
  DosFiles files({{'C', dir.path()}});
  int handle = 0;
  Handler handler;
  handler.answers = {CriticalAnswer::Retry};
  // handle is captured by reference and set below, so the handler closes the handle the read is
  // using and then answers Retry.
  handler.on_call = [&] { files.close(handle); };
  files.set_critical_handler(handler.function());
  handle = files.open("DATA.BIN", Access::Read);
  files.inject_host_error(FileOperation::Read, EIO);
  std::uint8_t buffer[6] = {};
  // The retry finds its handle closed and ends with BadHandle instead of reading through a stale
  // handle.
  EXPECT_EQ(files.read(handle, buffer, 6), -1);
  EXPECT_EQ(files.last_failure().error, DiskError::BadHandle);
}

// No handler is installed, so a critical error is answered Cancel.
TEST(DosFilesErrorsPlain, NoHandlerMeansCancel) {
  test_support::ScratchDir dir;
  DosFiles files({{'C', dir.path()}});
  files.inject_host_error(FileOperation::Create, ENOSPC);
  EXPECT_EQ(files.create("X.DAT"), 0);
  EXPECT_TRUE(files.last_failure().critical);
  EXPECT_EQ(files.last_failure().answer, CriticalAnswer::Cancel);
  // An injected error affects only one operation by default, so the same create succeeds on the
  // next call.
  EXPECT_NE(files.create("X.DAT"), 0) << "the injected error was used up";
}

}  // namespace
}  // namespace veldra::platform
