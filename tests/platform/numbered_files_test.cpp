// The next free NAMEn.EXT of the simulated printers' pages: the first number
// from 1 up whose name is not taken in any mix of cases, with no highest
// number.

#include "platform/numbered_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/settings_rig.h"

namespace veldra::platform {
namespace {

TEST(NextFreeName, FirstNumberNotTakenInAnyCase) {
  struct Case {
    std::vector<std::string> taken;
    const char* next;
  };
  const Case cases[] = {
      {{}, "JLASER1.PNG"},
      {{"jlaser1.png"}, "JLASER2.PNG"},
      {{"JLASER1.PNG", "Jlaser2.Png", "JLASER4.PNG"}, "JLASER3.PNG"},  // a gap is filled first
      {{"JLASER1.PNG.BAK", "XJLASER1.PNG", "JLASER01.PNG", "JLASER1.TIF"}, "JLASER1.PNG"},  // other names
  };
  for (const Case& c : cases) EXPECT_EQ(next_free_name(c.taken, "JLASER", ".PNG"), c.next);
}

TEST(NextFreeName, NumbersGoOnPast9999) {
  std::vector<std::string> taken;
  for (int n = 1; n <= 9999; ++n) taken.push_back("JLASER" + std::to_string(n) + ".PNG");
  EXPECT_EQ(next_free_name(taken, "JLASER", ".PNG"), "JLASER10000.PNG");
  taken.push_back("jlaser10000.png");
  EXPECT_EQ(next_free_name(taken, "JLASER", ".PNG"), "JLASER10001.PNG");
}

TEST(NextFreeName, WritingTakesTheNextNameOfTheFolder) {
  test_support::ScratchDir dir;
  test_support::write_text(dir / "capcard1.png", "someone else's");
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  const auto first = write_next_free(dir.path(), "CAPCARD", ".PNG", bytes);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->filename(), "CAPCARD2.PNG");
  EXPECT_EQ(test_support::read_bytes(*first), bytes);
  EXPECT_EQ(write_next_free(dir.path(), "CAPCARD", ".PNG", bytes)->filename(), "CAPCARD3.PNG");
  EXPECT_EQ(test_support::read_text(dir / "capcard1.png"), "someone else's");
  EXPECT_FALSE(write_next_free(dir.path() / "missing", "CAPCARD", ".PNG", bytes).has_value());
}

}  // namespace
}  // namespace veldra::platform
