#include "formats/format_table.h"

#include <algorithm>
#include <cctype>

#include "formats/gif.h"
#include "formats/vlz.h"

namespace veldra::formats {

namespace {

// Readers and writers of each family are declared next to their rows.
const FormatRow kRows[] = {
    // Rows are added here as their formats are built, in id order.
    {FormatId::Vlz, "VLZ", "vlz", "VELDRA's own compressed pictures", 10, make_vlz_reader, make_vlz_writer},
    {FormatId::Gif, "GIF", "gif", "Compuserve Graphics Interchange Format, colours as bit planes", 13,
     make_gif_reader, nullptr},
    {FormatId::Guess, "???", "guess", "best guess from the first bytes", 3, nullptr, nullptr},
};

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::span<const FormatRow> format_table() { return kRows; }

const FormatRow* find_format(FormatId id) {
  for (const FormatRow& row : kRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

const FormatRow* find_format(std::string_view name) {
  for (const FormatRow& row : kRows) {
    if (same_ignoring_case(row.name, name)) return &row;
  }
  for (const FormatRow& row : kRows) {
    std::string_view ext = row.extension;
    while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
    if (ext != "???" && same_ignoring_case(ext, name)) return &row;
  }
  return nullptr;
}

}  // namespace veldra::formats
