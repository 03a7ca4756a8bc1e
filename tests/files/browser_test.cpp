// The directory browser: its records, the filespec split, and the list
// walked with the keys and the mouse.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../support/rig.h"
#include "../support/settings_rig.h"
#include "files/browser.h"
#include "files/file_layer.h"
#include "platform/dos_files.h"

namespace veldra {
namespace {

using files::FilePrompt;
using files::Filespec;
using test_support::Rig;
using test_support::ScratchDir;

// Each of these extended keys has no character, so its low byte is zero and only the high byte
// tells them apart.
constexpr std::uint16_t kPgUp = 0x4900, kPgDn = 0x5100, kDel = 0x5300, kF10 = 0x4400, kEnd = 0x4F00;

// The field is eight characters, right aligned with blanks; a size too long for eight digits, such
// as 4000000000, shows as all nines.
TEST(DirectoryRecord, SizesKeepTheirLastDigitAndBlankLeadingZeros) {
  struct Case {
    std::uint32_t size;
    const char* field;
  };
  for (const Case& c : {Case{1234, "    1234"}, Case{0, "       0"}, Case{7, "       7"},
                        Case{10000, "   10000"}, Case{12345678, "12345678"}, Case{100000, "  100000"},
                        Case{4000000000u, "99999999"}}) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(files::size_field(c.size), c.field);
  }
}

// The record is the name padded to 13 columns, the date as MM/DD/YY, a blank, the 8-character size
// field and a blank: 31 characters ending in a NUL, 32 bytes in all.
TEST(DirectoryRecord, IsNameDateSizeInThirtyTwoBytes) {
  platform::DirEntry entry;
  entry.name = "PICTURE.PCX";
  entry.size = 1234;
  entry.year = 1991;
  entry.month = 3;
  entry.day = 7;
  const std::string record = files::directory_record(entry);
  ASSERT_EQ(record.size(), files::kRecordBytes);
  EXPECT_EQ(record.substr(0, 31), "PICTURE.PCX  03/07/91     1234 ");
  EXPECT_EQ(record[31], '\0');

  entry.name = "A";
  entry.size = 0;
  entry.year = 2026;
  entry.month = 12;
  entry.day = 31;
  // The year keeps only its last two digits, so 2026 shows as 26.
  EXPECT_EQ(files::directory_record(entry).substr(0, 31), "A            12/31/26        0 ");
}

TEST(Filespec, SplitsIntoDriveDirectoryAndPattern) {
  struct Case {
    const char* typed;
    char drive;
    const char* directory;
    const char* pattern;
  };
  // With no drive typed the default 'C' is used. A lower-case drive comes back upper case. No
  // pattern gives *.*. A trailing backslash and a bare root backslash leave the directory without
  // it.
  for (const Case& c : {Case{"B:\\PICS\\*.MAC", 'B', "\\PICS", "*.MAC"}, Case{"PICS\\X.MAC", 'C', "PICS", "X.MAC"},
                        Case{"", 'C', "", "*.*"}, Case{"X.MAC", 'C', "", "X.MAC"},
                        Case{"d:", 'D', "", "*.*"}, Case{"C:\\A\\B\\", 'C', "\\A\\B", "*.*"},
                        Case{"C:\\*.*", 'C', "", "*.*"}}) {
    SCOPED_TRACE(c.typed);
    const Filespec parts = files::split_filespec(c.typed, 'C');
    EXPECT_EQ(parts.drive, c.drive);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.pattern, c.pattern);
  }
}

// A browser on a scratch drive C: in the rig's screen.
struct Browser {
  // The initializers use dir and rig, which are declared before dos, layer and prompt, so they are
  // built first.
  explicit Browser(int files_to_make) : dos({{'C', platform::Drive(dir.path())}}),
                                        layer(dos, rig.notices, rig.text, rig.keys, rig.view),
                                        prompt(layer, rig.notices, rig.text, rig.keys, rig.view) {
    for (int i = 0; i < files_to_make; ++i) {
      char name[16];
      // File i holds i bytes, so F0001.DAT has size 1; the tests expect record n to be the file
      // numbered n.
      std::snprintf(name, sizeof name, "F%04d.DAT", i);
      test_support::write_text(dir / name, std::string(static_cast<std::size_t>(i), 'x'));
    }
    // Only the files made above match, so the list holds exactly files_to_make records.
    layer.set_pattern("*.DAT");
  }
  int h() const { return rig.fonts.height(rig.text.current_font()); }
  // List rows begin five character heights below the box top, one font height apart: row 2 lies at
  // kBoxY + 7 * h.
  int row_y(int row) const { return FilePrompt::kBoxY + (5 + row) * h(); }
  // The record shown in a row, and whether its bar is lit.
  std::string row_text(int row) { return rig.read_cells(FilePrompt::kRecordX, row_y(row), 9); }
  bool shows_inverted(int row, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if (!rig.cell_inverted(FilePrompt::kRecordX + 8 * static_cast<int>(i), row_y(row), text[i])) return false;
    return true;
  }
  // Only the first cell is checked, for an inverted 'F' that every record name begins with, so
  // blank rows never count as lit.
  bool highlighted(int row) { return rig.cell_inverted(FilePrompt::kRecordX, row_y(row), 'F'); }
  // The single highlighted row, -1 when none or several.
  int highlighted_row() {
    // A second lit row returns -1 at once, so a result of 0 or more means exactly one row is lit.
    int found = -1;
    for (int row = 0; row < files::kPageRows; ++row) {
      if (!highlighted(row)) continue;
      if (found >= 0) return -1;
      found = row;
    }
    return found;
  }

  ScratchDir dir;
  Rig rig;
  platform::DosFiles dos;
  files::FileLayer layer;
  FilePrompt prompt;
};

TEST(FilePrompt, PagesKeepTheBarOnTheRecordEnterTakes) {
  Browser b(25);
  struct Step {
    std::uint16_t key;
    std::size_t selection, top;
  };
  // From record 0: PgDn twice, a third PgDn stops at the last record on the
  // last page, PgUp back ten, Home, End (ten before the end), Up in row 0
  // acts as PgUp, Down in row 9 starts a page at the new record.
  const Step steps[] = {{kPgDn, 10, 10}, {kPgDn, 20, 20}, {kPgDn, 24, 15}, {kPgUp, 14, 5},
                        {ui::keycodes::kHome, 0, 0}, {ui::keycodes::kEnd, 15, 15}, {ui::keycodes::kUp, 5, 5},
                        {ui::keycodes::kDown, 6, 5}};
  // Each check is queued after its key and runs before the next key is read; the step is copied
  // into it.
  for (const Step& s : steps) {
    b.rig.host.key(s.key).then([&b, s] {
      EXPECT_EQ(b.prompt.selection(), s.selection) << "after key " << std::hex << s.key;
      EXPECT_EQ(b.prompt.top(), s.top);
      // The bar's row is the selection less the top, e.g. after the third PgDn 24 - 15 = row 9.
      const int row = static_cast<int>(s.selection - s.top);
      EXPECT_EQ(b.highlighted_row(), row);
      char name[16];
      std::snprintf(name, sizeof name, "F%04zu.DAT", s.selection);
      EXPECT_TRUE(b.shows_inverted(row, name)) << name;
    });
  }
  // From selection 6 in row 1, eight Downs reach record 14 in row 9, and the ninth starts a page
  // at record 15.
  for (int i = 0; i < 9; ++i) b.rig.host.key(ui::keycodes::kDown);
  b.rig.host.then([&b] {
    EXPECT_EQ(b.prompt.selection(), 15u);
    EXPECT_EQ(b.prompt.top(), 15u);  // a new page from the record that left row 9
    EXPECT_EQ(b.highlighted_row(), 0);
  });
  b.rig.host.key(ui::keycodes::kEnter);
  ASSERT_TRUE(b.prompt.run());
  // The directory is empty here, so the name is the drive, a backslash and the file.
  EXPECT_EQ(b.layer.name(), "C:\\F0015.DAT");
}

TEST(FilePrompt, ShowsTheBrowserNoticeAndRecords) {
  Browser b(3);
  b.rig.host.then([&b] {
    const int h = b.h();
    EXPECT_EQ(b.rig.read_cells(80, 32 + h, 42), "      Use Up and Down Arrows to View Files");
    EXPECT_EQ(b.rig.read_cells(80, 32 + 3 * h, 9), "C:\\*.DAT ");
    EXPECT_EQ(b.rig.read_cells(80, 32 + 15 * h, 47), "Press F10 to change Disk, Directory or Filespec");
    const std::string row1 = b.rig.read_cells(FilePrompt::kRecordX, b.row_y(1), 31);
    EXPECT_EQ(row1.substr(0, 13), "F0001.DAT    ");
    EXPECT_EQ(row1[15], '/');
    EXPECT_EQ(row1[18], '/');
    EXPECT_EQ(row1.substr(22, 9), "       1 ");
    // Only three records exist, so row 3 holds blanks across all 32 cells of a record.
    EXPECT_EQ(b.rig.read_cells(FilePrompt::kRecordX, b.row_y(3), 32), std::string(32, ' '));
    EXPECT_EQ(b.highlighted_row(), 0);
  });
  b.rig.host.key(ui::keycodes::kEsc);
  EXPECT_FALSE(b.prompt.run());
}

TEST(FilePrompt, MouseMovesTheSelectionOnEveryEighthReport) {
  Browser b(5);
  b.rig.keys.set_mouse_present(true);
  // Seven reports of 8 pels leave the selection alone; the eighth below moves it one record.
  for (int i = 0; i < 7; ++i) b.rig.host.mouse_move(0, 8);
  b.rig.host.then([&b] { EXPECT_EQ(b.prompt.selection(), 0u); });
  b.rig.host.mouse_move(0, 8).then([&b] { EXPECT_EQ(b.prompt.selection(), 1u); });
  b.rig.host.key(ui::keycodes::kDown).then([&b] { EXPECT_EQ(b.prompt.selection(), 2u); });
  b.rig.host.key(ui::keycodes::kEnter);
  ASSERT_TRUE(b.prompt.run());
  EXPECT_EQ(b.layer.name(), "C:\\F0002.DAT");
}

// 1030 files are more than kMaxRecords, and End still puts the selection ten records before the
// last one kept.
TEST(FilePrompt, ListStopsAtWhatTheBufferHolds) {
  Browser b(1030);
  b.rig.host.key(ui::keycodes::kEnd).then([&b] {
    EXPECT_EQ(b.prompt.records().size(), files::kMaxRecords);
    EXPECT_EQ(b.prompt.selection(), files::kMaxRecords - 10);
  });
  b.rig.host.key(ui::keycodes::kEsc);
  EXPECT_FALSE(b.prompt.run());
}

TEST(FilePrompt, DeleteAsksAndRebuildsTheList) {
  Browser b(3);
  // Esc keeps the file and puts the selection back on record 0.
  b.rig.host.key(ui::keycodes::kDown).key(kDel).then([&b] {
    EXPECT_EQ(b.rig.read_cells(48, 100 + b.h(), 40), "Confirm Delete, Return=Delete, Esc=Abort");
  });
  // 'x' neither deletes nor ends the question; the following Esc aborts, and the selection goes
  // back from record 1 to record 0.
  b.rig.host.key('x').key(ui::keycodes::kEsc).then([&b] {
    EXPECT_EQ(b.prompt.selection(), 0u);
    EXPECT_EQ(b.highlighted_row(), 0);
  });
  // Enter deletes the selected one.
  b.rig.host.key(ui::keycodes::kDown).key(kDel).key(ui::keycodes::kEnter).then([&b] {
    // The list is rebuilt without F0001.DAT, so F0002.DAT moves up into row 1.
    EXPECT_EQ(b.prompt.records().size(), 2u);
    EXPECT_EQ(b.row_text(1), "F0002.DAT");
  });
  b.rig.host.key(ui::keycodes::kEsc);
  EXPECT_FALSE(b.prompt.run());
  // Only the file chosen at the second Del is gone.
  EXPECT_TRUE(std::filesystem::exists(b.dir / "F0000.DAT"));
  EXPECT_FALSE(std::filesystem::exists(b.dir / "F0001.DAT"));
  EXPECT_TRUE(std::filesystem::exists(b.dir / "F0002.DAT"));
}

TEST(FilePrompt, FilespecEditingMovesDriveDirectoryAndPattern) {
  Browser b(2);
  std::filesystem::create_directories(b.dir / "PICS");
  test_support::write_text(b.dir / "PICS" / "ONE.MAC", "m");
  // F10, clear the field, type a new filespec.
  b.rig.host.key(kF10).key(kEnd).type("C:\\PICS\\*.MAC").key(ui::keycodes::kEnter).then([&b] {
    EXPECT_EQ(b.layer.directory(), "\\PICS");
    EXPECT_EQ(b.layer.pattern(), "*.MAC");
    ASSERT_EQ(b.prompt.records().size(), 1u);
  });
  b.rig.host.key(ui::keycodes::kEnter);
  ASSERT_TRUE(b.prompt.run());
  EXPECT_EQ(b.layer.name(), "C:\\PICS\\ONE.MAC");
}

TEST(FilePrompt, ANewNameWithoutWildcardsReturnsAtOnce) {
  Browser b(2);
  // A name without wildcards that no file has is taken at once, without the list or any key read.
  b.layer.set_pattern("NEW.DAT");
  EXPECT_TRUE(b.prompt.run());  // no key is read
  EXPECT_EQ(b.layer.name(), "C:\\NEW.DAT");
  EXPECT_EQ(b.rig.host.waits(), 0);

  // A typed name that exists shows a one-record list to confirm.
  b.layer.set_pattern("F0001.DAT");
  // An existing name shows the one-record list, and Enter confirms it.
  b.rig.host.then([&b] { EXPECT_EQ(b.prompt.records().size(), 1u); }).key(ui::keycodes::kEnter);
  EXPECT_TRUE(b.prompt.run());
  EXPECT_EQ(b.layer.name(), "C:\\F0001.DAT");
}

}  // namespace
}  // namespace veldra
