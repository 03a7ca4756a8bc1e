/*
 * Holds the one static table of formats and the lookups over it. Each row ties a FormatId to its
 * extension, converter name, description, header length and reader and writer factories.
 * find_format(id) scans for the id. find_format(name) first tries every converter name, then every
 * trimmed extension, ignoring case both times. Several rows share an extension (IMG, PRN, VLZ), so
 * a lookup by extension returns the first of them in table order.
 */
#include "formats/format_table.h"

#include <algorithm>
#include <cctype>

#include "formats/bsave.h"
#include "formats/cut.h"
#include "formats/degas.h"
#include "formats/fax.h"
#include "formats/gem.h"
#include "formats/gif.h"
#include "formats/identify.h"
#include "formats/iff.h"
#include "formats/laserjet.h"
#include "formats/libraries.h"
#include "formats/macpaint.h"
#include "formats/msp.h"
#include "formats/pcx.h"
#include "formats/rasters.h"
#include "formats/rle.h"
#include "formats/text.h"
#include "formats/tiff.h"
#include "formats/vectors.h"
#include "formats/vlz.h"

namespace veldra::formats {

namespace {

// Readers and writers of each family are declared next to their rows.
const FormatRow kRows[] = {
    // Rows are added here as their formats are built, in id order.
    {FormatId::Pig, "PIG", "pig", "Ricoh IS30 pixel image", 18, make_pig_reader, nullptr},
    {FormatId::EfsImg, "IMG", "efs", "EFS image", 44, make_efs_reader, nullptr},
    {FormatId::Msp, "MSP", "msp", "Microsoft Paint", kMspHeaderLength, make_msp_reader, make_msp_writer},
    {FormatId::Cut, "CUT", "cut", "Dr. Halo CUT", kCutHeaderLength, make_cut_reader, nullptr},
    {FormatId::Bsave, "BAS", "bsave", "screen BLOAD/BSAVE images", 7, make_bsave_reader, make_bsave_writer},
    {FormatId::Ras, "RAS", "ras", "Show file RAS", 0, make_ras_reader, nullptr},
    {FormatId::Wips, "IMG", "wips", "Datacopy Corp. uncompressed WIPS Files", 512, make_wips_reader, nullptr},
    {FormatId::Rle, "RLE", "rle", "CompuServe RLE", kRleHeaderLength, make_rle_reader, nullptr},
    {FormatId::MacPaint, "MAC", "mac", "MacPaint, with or without MacBinary header", 128, make_macpaint_reader,
     make_macpaint_writer},
    {FormatId::Vlz, "VLZ", "vlz", "VELDRA's own compressed pictures", 10, make_vlz_reader, make_vlz_writer},
    {FormatId::Pcx, "PCX", "pcx", "PC Paintbrush", kPcxHeaderLength, make_pcx_reader, make_pcx_writer},
    {FormatId::Text, "???", "text", "ASCII text files with VELDRA escape sequences", 0, make_text_reader, nullptr},
    {FormatId::LotusPic, "PIC", "lotus", "Lotus PIC files (Without text, color or fill)", kLotusHeaderLength,
     make_lotus_reader, nullptr},
    {FormatId::Tiff, "TIF", "tiff", "Aldus - Microsoft TIFF files", 10, make_tiff_reader, nullptr},
    {FormatId::Fontasy, "RAW", "fontasy", "FONTASY load block, BASIC PUT/GET", 4, make_fontasy_reader,
     make_fontasy_writer},
    {FormatId::GemImg, "IMG", "gem", "GEM paint image", 16, make_gem_reader, make_gem_writer},
    {FormatId::Isf, "IMG", "isf", "IBM Image Support Facility 2 v1.00", 6, make_isf_reader, nullptr},
    {FormatId::Degas, "PI1", "degas", "DEGAS (Atari ST), uncompressed", 32, make_degas_reader, nullptr},
    {FormatId::VlzFont, "VLZ", "vlzfont", "Load VLZ Fonts", kVlzFontHeaderLength, make_vlz_font_reader, nullptr},
    {FormatId::PostScript, "PRN", "post", "Post Script files (Scanner Graphics)", kPostScriptHeaderLength,
     make_postscript_reader, nullptr},
    {FormatId::FirstPublisher, "ART", "art", "PFS First Publisher ART", 8, make_art_reader, nullptr},
    {FormatId::NewsroomCa, "CA ", "ca", "Newsroom Pro CA", 32, make_ca_reader, nullptr},
    {FormatId::SoftFont, "SFP", "sfp", "Type to screen with HP Soft font", kSoftFontHeaderLength, make_soft_font_reader,
     nullptr},
    {FormatId::LaserJet, "PRN", "ljet", "Printer output files for HP LaserJet", 0, make_laserjet_reader, nullptr},
    {FormatId::Gif, "GIF", "gif", "Compuserve Graphics Interchange Format, colours as bit planes", 13,
     make_gif_reader, nullptr},
    {FormatId::Guess, "???", "guess", "best guess from the first bytes", 3, make_guess_reader, nullptr},
    {FormatId::Pda, "PDA", "pda", "PALANTIR PDA Uncompressed", 26, make_pda_reader, nullptr},
    {FormatId::Iff, "IFF", "iff", "AMIGA IFF Graphics files. Black and white.", kIffHeaderLength, make_iff_reader, nullptr},
    {FormatId::Slide, "SLD", "sld", "AutoCAD SLD Slide files", kSlideHeaderLength, make_slide_reader, nullptr},
    {FormatId::Dcx, "DCX", "dcx", "multi-page PCX fax file", kDcxTableLength, make_dcx_reader, nullptr},
    {FormatId::PrintShop, "DAT", "shop", "PrintShop graphics libraries", 0, make_printshop_reader, nullptr},
    {FormatId::NewsMaster, "SHP", "shp", "NewsMaster graphics libraries", 0, make_newsmaster_reader, nullptr},
};

// Lengths are compared first, then each character through toupper, so "PCX" and "pcx" match. The
// unsigned char cast keeps bytes with the high bit set valid input for toupper.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The rows are a static array of literals, so the span stays valid for the whole program.
std::span<const FormatRow> format_table() { return kRows; }

const FormatRow* find_format(FormatId id) {
  // The ids have gaps (3 and 6 have no row), so rows are found by scanning, not by indexing.
  for (const FormatRow& row : kRows) {
    if (row.id == id) return &row;
  }
  // An id with no row, such as the value 3, gives nullptr.
  return nullptr;
}

const FormatRow* find_format(std::string_view name) {
  // Every converter name is tried before any extension, so a name wins over a different row whose
  // extension is spelled the same.
  for (const FormatRow& row : kRows) {
    if (same_ignoring_case(row.name, name)) return &row;
  }
  for (const FormatRow& row : kRows) {
    // Extensions are matched in table order: "img" finds the EFS image row, which comes before the
    // WIPS, GEM and ISF rows.
    std::string_view ext = row.extension;
    while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
    if (ext != "???" && same_ignoring_case(ext, name)) return &row;
  }
  // A name that matches neither a converter name nor an extension gives nullptr.
  return nullptr;
}

}  // namespace veldra::formats
