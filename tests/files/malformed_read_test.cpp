// The malformed fixtures read with FILE READ in the program: a refused
// header shows the header message and the program goes on to VIEW mode; a
// body that ends early, or a picture without lines, ends in VIEW mode
// without a message, with what was placed on the page.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/fixtures.h"
#include "../support/malformed_fixtures.h"
#include "../support/settings_rig.h"
#include "files/file_driver.h"
#include "formats/table/format_table.h"

namespace veldra {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramInside;
using test_support::ScratchDir;
using test_support::ScreenReader;

class MalformedRead : public testing::TestWithParam<test::MalformedFixture> {};

TEST_P(MalformedRead, EndsInTheReadersOwnPath) {
  const test::MalformedFixture& f = GetParam();
  const formats::FormatRow* row = formats::find_format(f.row);
  ASSERT_NE(row, nullptr) << f.row;
  const auto leaves = files::read_leaves();
  const auto leaf = std::find_if(leaves.begin(), leaves.end(), [&](const files::FileLeaf& l) { return l.id == row->id; });
  ASSERT_NE(leaf, leaves.end()) << "no FILE READ leaf reads as " << f.row;

  // The one file the browser lists, under the row's extension.
  std::string ext(row->extension);
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  if (ext == "???") ext = f.path.substr(f.path.rfind('.') + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ScratchDir dir;
  test_support::write_bytes(dir / ("P." + ext), test::read_fixture("malformed/" + f.path));

  ProgramInside program(dir.path());
  auto screen = [&] { return ScreenReader(test_support::bitmap_of(program.machine->video.render())); };
  bool read = false;
  program.at("read", [&] {
    read = true;
    const ScreenReader s = screen();
    if (f.expect == "refused") {
      EXPECT_TRUE(s.shows(files::texts::kHeaderError)) << "the header message";
      return;
    }
    EXPECT_FALSE(s.shows("Error reading")) << "no message for a body that ends early";
    EXPECT_TRUE(s.shows("to return to menu")) << "VIEW mode";
    // What was placed stays, at the top left of the page.
    const auto picture = test::malformed_picture(f);
    core::PageStore& page = program.app->page();
    if (!picture || picture->empty()) return;
    // The row's width: the picture bytes over its lines, as the reader
    // delivered them (the fixtures with known pictures are small).
    const formats::FormatRow* r = row;
    auto reader = r->make_reader();
    const std::vector<std::uint8_t> bytes = test::read_fixture("malformed/" + f.path);
    formats::MemorySource source(bytes);
    formats::FixedAnswers answers(true);
    const auto decoded = formats::decode_to_bitmap(*reader, r->header_length, source, answers);
    const std::uint32_t width = decoded.info.size.width_bytes;
    ASSERT_GT(width, 0u);
    const std::uint32_t shown = std::min<std::uint32_t>(width, page.width() - 1);
    for (std::uint32_t y = 0; y * width < picture->size() && y < 64; ++y) {
      const std::uint8_t* line = page.line(core::Cursor::Two, static_cast<std::int32_t>(y));
      for (std::uint32_t x = 0; x < shown; ++x)
        ASSERT_EQ(line[x], (*picture)[y * width + x]) << "line " << y << ", byte " << x;
    }
  });
  const std::string script = test_support::MenuTable::get().keys_to("FILE/READ/" + std::string(leaf->path)) +
                             "<Enter> <Snap read>";
  EXPECT_EQ(program.run(script), 3);
  EXPECT_TRUE(read) << "the program never waited for a key after the read";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MalformedRead, testing::ValuesIn(test::malformed_fixtures()),
                         [](const auto& p) { return test::malformed_name(p.param); });

}  // namespace
}  // namespace veldra
