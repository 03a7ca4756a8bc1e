#include "formats/format_table.h"

#include <algorithm>
#include <cctype>

#include "formats/cut.h"
#include "formats/identify.h"
#include "formats/macpaint.h"
#include "formats/msp.h"
#include "formats/pcx.h"
#include "formats/rle.h"

namespace veldra::formats {

namespace {

// Readers and writers of each family are declared next to their rows.
const FormatRow kRows[] = {
    // Rows are added here as their formats are built, in id order.
    {FormatId::Msp, "MSP", "msp", "Microsoft Paint", kMspHeaderLength, make_msp_reader, make_msp_writer},
    {FormatId::Cut, "CUT", "cut", "Dr. Halo CUT", kCutHeaderLength, make_cut_reader, nullptr},
    {FormatId::Rle, "RLE", "rle", "CompuServe RLE", kRleHeaderLength, make_rle_reader, nullptr},
    {FormatId::MacPaint, "MAC", "mac", "MacPaint, with or without MacBinary header", 128, make_macpaint_reader,
     make_macpaint_writer},
    {FormatId::Pcx, "PCX", "pcx", "PC Paintbrush", kPcxHeaderLength, make_pcx_reader, make_pcx_writer},
    {FormatId::Guess, "???", "guess", "best guess from the first bytes", 3, make_guess_reader, nullptr},
    {FormatId::Dcx, "DCX", "dcx", "multi-page PCX fax file", kDcxTableLength, make_dcx_reader, nullptr},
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
