// The DOS file layer tells its listener (the web page, which then writes its
// drive to the browser's storage) when a drive's files have changed: a
// created file put in place, a file deleted. Reads, abandoned saves and
// failures change nothing and say nothing.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/dos_files.h"
#include "../support/scratch_dir.h"

namespace veldra::platform {
namespace {

namespace fs = std::filesystem;

int create_and_write(DosFiles& files, const char* name) {
  const int handle = files.create(name);
  const std::uint8_t bytes[] = {'n', 'e', 'w'};
  if (handle) files.write(handle, bytes, sizeof bytes);
  return handle;
}

struct ChangeCase {
  const char* what;
  std::function<bool(DosFiles&)> operation;  // true when it succeeded
  bool succeeds;
  int changes;
  const char* old_file_holds;  // what OLD.DAT holds afterwards; nullptr: gone
};

class DosFilesChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(DosFilesChange, IsReportedOnlyWhenAFileWasPutInPlaceOrDeleted) {
  const ChangeCase& c = GetParam();
  test_support::ScratchDir dir;
  std::ofstream(dir / "OLD.DAT") << "old";
  DosFiles files({{'C', dir.path()}});
  int changes = 0;
  files.on_change([&changes] { ++changes; });
  EXPECT_EQ(c.operation(files), c.succeeds);
  EXPECT_EQ(changes, c.changes);
  if (c.old_file_holds) {
    std::ifstream in(dir.path() / "OLD.DAT");
    std::string text;
    in >> text;
    EXPECT_EQ(text, c.old_file_holds);
  } else {
    EXPECT_FALSE(fs::exists(dir.path() / "OLD.DAT"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DosFilesChange,
    ::testing::Values(
        ChangeCase{"a new file closed",
                   [](DosFiles& f) { return f.close(create_and_write(f, "NEW.DAT")); }, true, 1, "old"},
        ChangeCase{"a file replaced",
                   [](DosFiles& f) { return f.close(create_and_write(f, "OLD.DAT")); }, true, 1, "new"},
        ChangeCase{"a save abandoned",
                   [](DosFiles& f) { return f.abandon(create_and_write(f, "OLD.DAT")); }, true, 0, "old"},
        ChangeCase{"a file read and closed",
                   [](DosFiles& f) { return f.close(f.open("OLD.DAT", Access::Read)); }, true, 0, "old"},
        ChangeCase{"a file deleted", [](DosFiles& f) { return f.remove("OLD.DAT"); }, true, 1, nullptr},
        ChangeCase{"a missing file deleted", [](DosFiles& f) { return f.remove("NONE.DAT"); }, false, 0, "old"},
        ChangeCase{"a close the disk refuses",
                   [](DosFiles& f) {
                     const int handle = create_and_write(f, "OLD.DAT");
                     f.inject_host_error(FileOperation::Close, ENOSPC);
                     return f.close(handle);
                   },
                   false, 0, "old"}),
    [](const ::testing::TestParamInfo<ChangeCase>& param) {
      std::string name;
      for (const char* p = param.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

}  // namespace
}  // namespace veldra::platform
