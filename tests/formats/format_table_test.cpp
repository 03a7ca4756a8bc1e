// The rows of the format table: the names and extensions that pick them,
// the order their signatures are tried in, and what each says it can do.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "formats/frame/bitmap.h"
#include "formats/table/format_table.h"
#include "formats/table/signatures.h"
#include "recording_surface.h"

namespace veldra::formats {
namespace {

// The whole id list is compared, so a row that is added, dropped or moved in the precedence order
// fails here, not only a swapped pair.
TEST(FormatTableTest, SignaturesAreTriedInTheirOrderOfPrecedence) {
  // The order the tests have always run in.
  const std::vector<FormatId> order = {
      FormatId::Vlz,    FormatId::VlzFont,    FormatId::Gif, FormatId::Tiff,   FormatId::Dcx,      FormatId::Pcx,
      FormatId::Msp,    FormatId::Iff,        FormatId::Slide, FormatId::LotusPic, FormatId::PostScript,
      FormatId::Rle,    FormatId::GemImg,     FormatId::MacPaint, FormatId::Bsave, FormatId::Isf, FormatId::Wips,
      // Read for the converter and --open only, after every test that was there before.
      FormatId::Xbm,    FormatId::RawG3};
  std::vector<FormatId> tried;
  for (const FormatRow* row : rows_by_precedence()) tried.push_back(row->id);
  EXPECT_EQ(tried, order);
}

// Each extension must pick its row whatever its case, and a dot in the directory part must not be
// taken for the start of the extension.
TEST(FormatTableTest, FileExtensionsPickOneRowEach) {
  const std::map<std::string, FormatId> known = {
      {"vlz", FormatId::Vlz},       {"mac", FormatId::MacPaint}, {"pntg", FormatId::MacPaint},
      {"pcx", FormatId::Pcx},       {"pcc", FormatId::Pcx},      {"dcx", FormatId::Dcx},
      {"msp", FormatId::Msp},       {"cut", FormatId::Cut},      {"rle", FormatId::Rle},
      {"gif", FormatId::Gif},       {"tif", FormatId::Tiff},     {"tiff", FormatId::Tiff},
      {"img", FormatId::GemImg},    {"pig", FormatId::Pig},      {"ras", FormatId::Ras},
      {"pi1", FormatId::Degas},     {"pi2", FormatId::Degas},    {"pi3", FormatId::Degas},
      {"pc1", FormatId::Degas},     {"pc2", FormatId::Degas},    {"pc3", FormatId::Degas},    {"raw", FormatId::Fontasy},
      {"art", FormatId::FirstPublisher}, {"ca", FormatId::NewsroomCa}, {"dat", FormatId::PrintShop},
      {"shp", FormatId::NewsMaster}, {"pda", FormatId::Pda},     {"iff", FormatId::Iff},
      {"lbm", FormatId::Iff},       {"ilbm", FormatId::Iff},     {"sld", FormatId::Slide},
      {"pic", FormatId::LotusPic},  {"bas", FormatId::Bsave},    {"sfp", FormatId::SoftFont},
      {"prn", FormatId::LaserJet},  {"pcl", FormatId::LaserJet}, {"txt", FormatId::Text},
      {"ps", FormatId::PostScript},
      {"g3", FormatId::RawG3},      {"fax", FormatId::RawG3},    {"xbm", FormatId::Xbm},
  };
  for (const auto& [ext, id] : known) {
    // The directory DIR.X has a dot of its own, so a lookup that split at the first dot of the
    // path would see X/name.pcx and miss.
    EXPECT_EQ(format_of_extension("DIR.X/name." + ext), id) << ext;
    std::string upper = ext;
    // toupper is given the byte as unsigned char, since passing a negative char is undefined.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(format_of_extension("NAME." + upper), id) << upper;
  }
  // Every extension a row lists is one of those, listed by that row only.
  std::size_t listed = 0;
  for (const FormatRow& row : format_table()) {
    std::string_view list = row.traits.extensions;
    // Splits the row's list at single blanks, so a list such as "pcx pcc" gives pcx and then pcc;
    // each piece must be a known extension that maps to this very row.
    while (!list.empty()) {
      const std::size_t blank = list.find(' ');
      const std::string ext(list.substr(0, blank));
      ++listed;
      ASSERT_TRUE(known.count(ext)) << ext;
      EXPECT_EQ(known.at(ext), row.id) << ext;
      // With no blank left, the piece just taken was the last; breaking here keeps remove_prefix
      // from getting npos + 1, which wraps to 0 and would loop for ever.
      if (blank == std::string_view::npos) break;
      list.remove_prefix(blank + 1);
    }
  }
  // Equal counts mean the rows list as many extensions as the map holds, so an extension known
  // only to the map shows up as a shortfall, unless another is listed twice.
  EXPECT_EQ(listed, known.size());
  // No dot, an empty extension, an unknown one, a dot only in the directory, and a trailing blank
  // that is not trimmed: none of these picks a row.
  for (const char* none : {"name", "name.", "name.xyz", "dir.pcx/name", "name.ca "})
    EXPECT_FALSE(format_of_extension(none)) << none;
}

// Names and aliases match without regard to case (MacPaint, FAX, RAW); prn picks PostScript here
// while format_of_extension gives LaserJet for it, so the two lookups can disagree.
TEST(FormatTableTest, NamesAliasesAndDefaultExtensionsPickRows) {
  const std::vector<std::pair<const char*, FormatId>> names = {
      {"apple", FormatId::MacPaint}, {"MacPaint", FormatId::MacPaint}, {"mac", FormatId::MacPaint},
      {"pcb", FormatId::Pcx},         {"pcc", FormatId::Pcx},           {"tif", FormatId::Tiff},
      {"img", FormatId::GemImg},      {"efs", FormatId::EfsImg},        {"dat", FormatId::PrintShop},
      {"news", FormatId::NewsMaster}, {"lotus", FormatId::LotusPic},    {"post", FormatId::PostScript},
      {"ljet", FormatId::LaserJet},   {"text", FormatId::Text},         {"bload", FormatId::Bsave},
      {"guess", FormatId::Guess},     {"vlz", FormatId::Vlz},           {"vlzfont", FormatId::VlzFont},
      {"g3", FormatId::RawG3},        {"FAX", FormatId::RawG3},         {"xbm", FormatId::Xbm},
      {"x11", FormatId::Xbm},
      // No name or alias: the first row with that default extension.
      {"prn", FormatId::PostScript},  {"pic", FormatId::LotusPic},      {"pi1", FormatId::Degas},
      {"RAW", FormatId::Fontasy},     {"bas", FormatId::Bsave},
  };
  for (const auto& [name, id] : names) {
    const FormatRow* row = find_format(std::string_view(name));
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->id, id) << name;
  }
  // Unknown text gives nullptr rather than falling back to the guess row.
  EXPECT_EQ(find_format(std::string_view("???")), nullptr);
  EXPECT_EQ(find_format(std::string_view("nothing")), nullptr);
}

// Each capability is gathered into a set and compared whole, so giving a capability to one more
// row, or taking it from one, fails.
TEST(FormatTableTest, WhatEachRowCanDo) {
  std::set<FormatId> writes, draws, asks, refused;
  std::map<FormatId, std::uint32_t> pages;
  for (const FormatRow& row : format_table()) {
    EXPECT_TRUE(row.reads()) << row.name;
    if (row.writes()) writes.insert(row.id);
    if (row.traits.draws) draws.insert(row.id);
    if (row.traits.asks_user) asks.insert(row.id);
    if (!row.traits.converter_refusal.empty()) refused.insert(row.id);
    // Only limits other than 1 are recorded, so the map below makes DCX the one row with another
    // page limit.
    if (row.traits.most_pages != 1) pages[row.id] = row.traits.most_pages;
    // Only MacPaint may carry a fixed largest size or writer variants; every other row must leave
    // both empty.
    if (row.id != FormatId::MacPaint) {
      EXPECT_FALSE(row.traits.largest.fixed()) << row.name;
      EXPECT_TRUE(row.traits.writer_variants.empty()) << row.name;
    }
    // A drawing_page hook is allowed only on a row that also draws.
    if (row.traits.drawing_page) {
      EXPECT_TRUE(row.traits.draws) << row.name;
    }
  }
  EXPECT_EQ(writes, (std::set{FormatId::Msp, FormatId::Bsave, FormatId::MacPaint, FormatId::Vlz, FormatId::Pcx,
                              FormatId::Fontasy, FormatId::GemImg}));
  EXPECT_EQ(draws, (std::set{FormatId::Text, FormatId::LotusPic, FormatId::Slide}));
  EXPECT_EQ(asks, (std::set{FormatId::MacPaint, FormatId::Guess, FormatId::Dcx}));
  EXPECT_EQ(refused, (std::set{FormatId::SoftFont, FormatId::VlzFont}));
  EXPECT_EQ(pages, (std::map<FormatId, std::uint32_t>{{FormatId::Dcx, 63}}));

  const FormatRow* mac = find_format(FormatId::MacPaint);
  // The limit is checked in pels: 72 bytes times 8 gives 576.
  EXPECT_EQ(mac->traits.largest.width_bytes * 8, 576u);
  EXPECT_EQ(mac->traits.largest.lines, 720u);
  ASSERT_EQ(mac->traits.writer_variants.size(), 1u);
  EXPECT_EQ(mac->traits.writer_variants[0].name, "macbin");
  EXPECT_EQ(mac->traits.writer_variants[0].variant, 1);
}

// Answers like FixedAnswers and notes that it was asked.
class NotingAnswers final : public Questions {
 public:
  // Refusing makes each reader stop where it might have gone on, while still recording that it
  // asked.
  bool load_despite_bad_header() override {
    asked = true;
    return false;
  }
  // Answers with no page number at all, and records the question.
  std::optional<std::string> page_number() override {
    asked = true;
    return std::nullopt;
  }
  bool asked = false;
};

// A row counts as asking if either junk file makes it call a question hook; the asking rows must
// equal those whose asks_user trait is set, in both directions.
TEST(FormatTableTest, TheRowsThatAskTheUserAreThoseThatSaySo) {
  // Bytes no format takes for its own: MacPaint (and GUESS with it) asks
  // whether to load them anyway, DCX finds a table of many pages and asks
  // which one.
  const std::vector<std::vector<std::uint8_t>> files = {std::vector<std::uint8_t>(700, 'x'),
                                                        std::vector<std::uint8_t>(700, 0)};
  std::set<FormatId> asked, says;
  for (const FormatRow& row : format_table()) {
    if (row.traits.asks_user) says.insert(row.id);
    for (const auto& file : files) {
      // New answers, surface, reader and source for each file, so nothing from one decode carries
      // into the next.
      NotingAnswers answers;
      test::RecordingSurface surface;
      auto reader = row.make_reader();
      MemorySource source(file);
      ReadSettings settings;
      settings.page_width_bytes = 128;
      settings.page_lines = 1025;
      settings.window.width_bytes = 128;
      settings.window.height_lines = 1024;
      (void)decode_to_bitmap(*reader, row.header_length, source, answers, settings, &surface);
      // The decode result itself is discarded: junk may be refused or read in part, and only
      // whether a question came matters.
      if (answers.asked) asked.insert(row.id);
    }
  }
  EXPECT_EQ(asked, says);
}

TEST(FormatTableTest, RowHooksReadTheFile) {
  // A slide whose dots go to x = 4000, y = 3000 gets a page that holds them.
  std::vector<std::uint8_t> slide(31, 0);
  // x and y go in as 16-bit little-endian words at offsets 19-20 and 21-22: 4000 is 0x0FA0, stored
  // as A0 0F.
  slide[19] = 4000 & 0xFF;
  slide[20] = 4000 >> 8;
  slide[21] = 3000 & 0xFF;
  slide[22] = 3000 >> 8;
  const FormatRow* sld = find_format(FormatId::Slide);
  const PictureSize page = sld->traits.drawing_page(slide, {128, 0, 1025});
  EXPECT_EQ(page.width_bytes, 4000u / 8 + 1);
  EXPECT_EQ(page.height, 3001u);
  // Small dots keep the usual page; a short header too.
  slide[20] = slide[22] = 0;
  // With the high bytes cleared, x is 0xA0 = 160 and y is 0xB8 = 184, both inside the 128-byte,
  // 1025-line page passed in, so the width stays 128.
  EXPECT_EQ(sld->traits.drawing_page(slide, {128, 0, 1025}).width_bytes, 128u);
  // Twenty bytes end before offset 20, cutting the x word in half and leaving out y, so the height
  // passed in is kept.
  EXPECT_EQ(sld->traits.drawing_page(std::span(slide).first(20), {128, 0, 1025}).height, 1025u);
  // BSAVE: the layout from the segment and length (EGA: A000, 28,000 bytes).
  const FormatRow* bsave = find_format(FormatId::Bsave);
  // Segment 0xA000 is bytes 1-2 little-endian (00 A0), and the length 0x6D60 = 28000 is bytes 5-6
  // (60 6D).
  const std::vector<std::uint8_t> ega = {0xFD, 0x00, 0xA0, 0, 0, 0x60, 0x6D};
  EXPECT_EQ(bsave->traits.reader_variant_of(ega), 1);
  // Six bytes lack the length's high byte, so the variant falls back to 0.
  EXPECT_EQ(bsave->traits.reader_variant_of(std::span(ega).first(6)), 0);
}

}  // namespace
}  // namespace veldra::formats
