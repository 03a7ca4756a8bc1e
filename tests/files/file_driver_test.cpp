// The FILE leaf table against the menu tree, and the information notice.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "files/file_driver.h"
#include "formats/table/format_table.h"
#include "ui/menu_tree.h"

namespace veldra {
namespace {

// Gathers the id of every node of the menu tree that is not itself a menu, skipping null entries;
// the set makes any repeated id count once.
std::set<std::string> leaf_ids() {
  std::set<std::string> ids;
  for (const ui::MenuNode* node : ui::all_nodes())
    if (node && !node->is_menu()) ids.insert(node->id);
  return ids;
}

TEST(FileLeaves, EveryLeafOfTheTableIsALeafOfTheMenu) {
  const std::set<std::string> ids = leaf_ids();
  for (const files::FileLeaf& leaf : files::read_leaves()) {
    const std::string path(leaf.path);
    // The font row is the one format with no FILE/MERGE leaf, so the MERGE check expects a count
    // of 0 for it and 1 for all others.
    const bool font = leaf.id == formats::FormatId::VlzFont;
    EXPECT_TRUE(ids.count("FILE/READ/" + path)) << path;
    EXPECT_TRUE(ids.count("FILE/INFO/" + path)) << path;
    // MERGE has no FONTS.
    EXPECT_EQ(ids.count("FILE/MERGE/" + path), font ? 0u : 1u) << path;
  }
  for (const files::FileLeaf& leaf : files::save_leaves())
    EXPECT_TRUE(ids.count("FILE/SAVE/" + std::string(leaf.path))) << leaf.path;
}

// Works the other way from the test above: each leaf id of the menu under READ, MERGE or INFO must
// name a path that a read leaf lists.
TEST(FileLeaves, EveryFormatLeafOfTheMenuIsInTheTable) {
  std::set<std::string> listed;
  for (const files::FileLeaf& leaf : files::read_leaves()) listed.insert(std::string(leaf.path));
  std::set<std::string> saved;
  for (const files::FileLeaf& leaf : files::save_leaves()) saved.insert(std::string(leaf.path));
  for (const std::string& id : leaf_ids()) {
    for (const char* branch : {"FILE/READ/", "FILE/MERGE/", "FILE/INFO/"}) {
      // rfind(branch, 0) returns 0 only when the id begins with branch, so this is a prefix test.
      if (id.rfind(branch, 0) != 0) continue;
      const std::string rest = id.substr(std::string(branch).size());
      if (rest == "MORE/MORE/FAX") continue;  // announced, never built
      EXPECT_TRUE(listed.count(rest)) << id;
    }
    // substr(10) strips the ten characters of "FILE/SAVE/"; "OTHERS/MORE/1.0" is passed over.
    if (id.rfind("FILE/SAVE/", 0) == 0 && id != "FILE/SAVE/OTHERS/MORE/1.0") {
      EXPECT_TRUE(saved.count(id.substr(10))) << id;
    }
  }
}

TEST(InformationText, FourDigitsAndAllDigitsOfLargerNumbers) {
  // The width comes from the first field and the height from the third: 72 bytes x 8 gives 0576,
  // and 720 lines gives 0720.
  EXPECT_EQ(files::information_text({72, 576, 720}), "File information:\nHeight = 0720 lines\nWidth = 0576 pixels");
  // The width shown is 8 x the bytes of a line, whatever the pels.
  EXPECT_EQ(files::information_text({8, 61, 5}), "File information:\nHeight = 0005 lines\nWidth = 0064 pixels");
  // Numbers above four digits keep all their digits: 12000 lines, and 1024 bytes x 8 gives 8192
  // pixels.
  EXPECT_EQ(files::information_text({1024, 0, 12000}),
            "File information:\nHeight = 12000 lines\nWidth = 8192 pixels");
}

}  // namespace
}  // namespace veldra
