/*
 * Holds a compile-time table with one row per format, built from each family's reader, writer and
 * signature test, and answers lookups over it. Rows can be found by id, by converter name, by
 * alias or default extension, or by file extension. Each scan returns the first row that matches
 * in table order. rows_by_precedence builds, once, the list of rows that have a signature test,
 * sorted for recognition to try. Nothing changes the table at run time, so the pointers and spans
 * handed out stay valid for the whole run.
 */
#include "formats/table/format_table.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "formats/families/bsave.h"
#include "formats/families/cut.h"
#include "formats/families/dcx.h"
#include "formats/families/degas.h"
#include "formats/families/efs.h"
#include "formats/families/first_publisher.h"
#include "formats/families/fontasy.h"
#include "formats/families/gem.h"
#include "formats/families/gif.h"
#include "formats/families/iff.h"
#include "formats/families/isf.h"
#include "formats/families/laserjet.h"
#include "formats/families/lotus.h"
#include "formats/families/macpaint.h"
#include "formats/families/msp.h"
#include "formats/families/newsmaster.h"
#include "formats/families/newsroom.h"
#include "formats/families/pcx.h"
#include "formats/families/pda.h"
#include "formats/families/pig.h"
#include "formats/families/postscript.h"
#include "formats/families/printshop.h"
#include "formats/families/ras.h"
#include "formats/families/raw_g3.h"
#include "formats/families/rle.h"
#include "formats/families/slide.h"
#include "formats/families/soft_font.h"
#include "formats/families/text.h"
#include "formats/families/tiff.h"
#include "formats/families/vlz.h"
#include "formats/families/vlz_font.h"
#include "formats/families/wips.h"
#include "formats/families/xbm.h"
#include "formats/table/identify.h"

namespace veldra::formats {

namespace {

// The MacPaint row's writer_variants holds a span over this array, which namespace-scope storage
// keeps alive for as long as the table is used.
constexpr WriterVariant kMacPaintVariants[] = {{"macbin", 1}};  // with a MacBinary header

// One row a format, in id order. The signature precedences keep the order
// recognition has always tried them in: the VELDRA files, then the
// signatures of four bytes or more, the shorter ones, and last the weak
// ones. MacPaint's weak test (three zero bytes) runs where its MacBinary
// test does, before BSAVE, ISF and WIPS, which all want a first byte
// other than zero. The formats read for the converter and --open only
// (XBM, raw fax) come after all of those, so that no file recognised
// before changes format.
const FormatRow kRows[] = {
    {FormatId::Pig, "PIG", "pig", "Ricoh IS30 pixel image", 18, make_pig_reader, nullptr, {.extensions = "pig"}},
    {FormatId::EfsImg, "IMG", "efs", "EFS image", 44, make_efs_reader, nullptr},
    {FormatId::Msp, "MSP", "msp", "Microsoft Paint", kMspHeaderLength, make_msp_reader, make_msp_writer,
     {.signature = sniff_msp, .precedence = 60, .extensions = "msp"}},
    {FormatId::Cut, "CUT", "cut", "Dr. Halo CUT", kCutHeaderLength, make_cut_reader, nullptr, {.extensions = "cut"}},
    {FormatId::Bsave, "BAS", "bsave", "screen BLOAD/BSAVE images", 7, make_bsave_reader, make_bsave_writer,
     {.signature = sniff_bsave,
      .precedence = 140,
      .extensions = "bas",
      .aliases = "bload",
      .reader_variant_of = bsave_layout_of_header}},
    {FormatId::Ras, "RAS", "ras", "Show file RAS", 0, make_ras_reader, nullptr, {.extensions = "ras"}},
    {FormatId::Wips, "IMG", "wips", "Datacopy Corp. uncompressed WIPS Files", 512, make_wips_reader, nullptr,
     {.signature = sniff_wips, .precedence = 160}},
    {FormatId::Rle, "RLE", "rle", "CompuServe RLE", kRleHeaderLength, make_rle_reader, nullptr,
     {.signature = sniff_rle, .precedence = 110, .extensions = "rle"}},
    {FormatId::MacPaint, "MAC", "mac", "MacPaint, with or without MacBinary header", 128, make_macpaint_reader,
     make_macpaint_writer,
     {.signature = sniff_macpaint,
      .precedence = 130,
      .extensions = "mac pntg",
      .aliases = "apple macpaint",
      .asks_user = true,
      .largest = {kMacPaintWidthBytes, kMacPaintLines},
      .writer_variants = kMacPaintVariants}},
    {FormatId::Vlz, "VLZ", "vlz", "VELDRA's own compressed pictures", 10, make_vlz_reader, make_vlz_writer,
     {.signature = sniff_vlz, .precedence = 10, .extensions = "vlz"}},
    {FormatId::Pcx, "PCX", "pcx", "PC Paintbrush", kPcxHeaderLength, make_pcx_reader, make_pcx_writer,
     {.signature = sniff_pcx, .precedence = 50, .extensions = "pcx pcc", .aliases = "pcb pcc"}},
    {FormatId::Text, "???", "text", "ASCII text files with VELDRA escape sequences", 0, make_text_reader, nullptr,
     {.extensions = "txt", .draws = true}},
    {FormatId::LotusPic, "PIC", "lotus", "Lotus PIC files (Without text, color or fill)", kLotusHeaderLength,
     make_lotus_reader, nullptr, {.signature = sniff_lotus, .precedence = 90, .extensions = "pic", .draws = true}},
    {FormatId::Tiff, "TIF", "tiff", "Aldus - Microsoft TIFF files", 10, make_tiff_reader, nullptr,
     {.signature = sniff_tiff, .precedence = 30, .extensions = "tif tiff", .aliases = "tif"}},
    {FormatId::Fontasy, "RAW", "fontasy", "FONTASY load block, BASIC PUT/GET", 4, make_fontasy_reader,
     make_fontasy_writer, {.extensions = "raw"}},
    {FormatId::GemImg, "IMG", "gem", "GEM paint image", 16, make_gem_reader, make_gem_writer,
     {.signature = sniff_gem, .precedence = 120, .extensions = "img", .aliases = "img"}},
    {FormatId::Isf, "IMG", "isf", "IBM Image Support Facility 2 v1.00", 6, make_isf_reader, nullptr,
     {.signature = sniff_isf, .precedence = 150}},
    {FormatId::Degas, "PI1", "degas", "DEGAS (Atari ST), uncompressed", 32, make_degas_reader, nullptr,
     {.extensions = "pi1 pi2 pi3 pc1 pc2 pc3"}},
    {FormatId::VlzFont, "VLZ", "vlzfont", "Load VLZ Fonts", kVlzFontHeaderLength, make_vlz_font_reader, nullptr,
     {.signature = sniff_vlz_font,
      .precedence = 10,
      .converter_refusal = "a font file loads into a font slot of the program; it holds no picture to convert"}},
    {FormatId::PostScript, "PRN", "post", "Post Script files (Scanner Graphics)", kPostScriptHeaderLength,
     make_postscript_reader, nullptr, {.signature = sniff_postscript, .precedence = 100, .extensions = "ps"}},
    {FormatId::FirstPublisher, "ART", "art", "PFS First Publisher ART", 8, make_art_reader, nullptr,
     {.extensions = "art"}},
    {FormatId::NewsroomCa, "CA ", "ca", "Newsroom Pro CA", 32, make_ca_reader, nullptr, {.extensions = "ca"}},
    {FormatId::SoftFont, "SFP", "sfp", "Type to screen with HP Soft font", kSoftFontHeaderLength, make_soft_font_reader,
     nullptr,
     {.extensions = "sfp",
      .converter_refusal = "a soft font is typed onto the page with the pointer; the converter cannot type with it"}},
    {FormatId::LaserJet, "PRN", "ljet", "Printer output files for HP LaserJet", 0, make_laserjet_reader, nullptr,
     {.extensions = "prn pcl"}},
    {FormatId::Gif, "GIF", "gif", "Compuserve Graphics Interchange Format, colours as bit planes", 13,
     make_gif_reader, nullptr, {.signature = sniff_gif, .precedence = 20, .extensions = "gif"}},
    {FormatId::Guess, "???", "guess", "best guess from the first bytes", 3, make_guess_reader, nullptr,
     {.asks_user = true}},
    {FormatId::Pda, "PDA", "pda", "PALANTIR PDA Uncompressed", 26, make_pda_reader, nullptr, {.extensions = "pda"}},
    {FormatId::Iff, "IFF", "iff", "AMIGA IFF Graphics files. Black and white.", kIffHeaderLength, make_iff_reader,
     nullptr, {.signature = sniff_iff, .precedence = 70, .extensions = "iff lbm ilbm"}},
    {FormatId::Slide, "SLD", "sld", "AutoCAD SLD Slide files", kSlideHeaderLength, make_slide_reader, nullptr,
     {.signature = sniff_slide, .precedence = 80, .extensions = "sld", .draws = true, .drawing_page = slide_drawing_page}},
    // The table of a DCX file holds 63 pages.
    {FormatId::Dcx, "DCX", "dcx", "multi-page PCX fax file", kDcxTableLength, make_dcx_reader, nullptr,
     {.signature = sniff_dcx,
      .precedence = 40,
      .extensions = "dcx",
      .asks_user = true,
      .most_pages = kDcxTableLength / 4 - 1}},
    {FormatId::PrintShop, "DAT", "shop", "PrintShop graphics libraries", 0, make_printshop_reader, nullptr,
     {.extensions = "dat", .aliases = "dat"}},
    {FormatId::NewsMaster, "SHP", "shp", "NewsMaster graphics libraries", 0, make_newsmaster_reader, nullptr,
     {.extensions = "shp", .aliases = "news"}},
    {FormatId::RawG3, "G3 ", "g3", "Group 3 fax, raw (pbmtog3, fax programs)", 0, make_raw_g3_reader, nullptr,
     {.signature = sniff_raw_g3, .precedence = 180, .extensions = "g3 fax", .aliases = "fax"}},
    {FormatId::Xbm, "XBM", "xbm", "X Window System bitmap (X11 and X10)", 0, make_xbm_reader, nullptr,
     {.signature = sniff_xbm, .precedence = 170, .extensions = "xbm", .aliases = "x11"}},
};

// Drops trailing blanks only, so a padded three-character extension such as "CA " or "G3 "
// compares as "CA" or "G3".
std::string_view trimmed(std::string_view ext) {
  while (!ext.empty() && ext.back() == ' ') ext.remove_suffix(1);
  return ext;
}

// The lengths are checked first, which also keeps std::equal from reading past the end of b.
// Characters go through unsigned char, so bytes above 127 never reach toupper as negative values.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// True when `word` is one of the blank-separated words of `list`, ignoring case.
bool listed(std::string_view list, std::string_view word) {
  // Walks the list word by word: find gives the next blank, and substr with npos takes the rest.
  // For the list "mac pntg" and the word "PNTG", the first pass compares "mac" and the second
  // matches "pntg". An empty list never matches. Two blanks in a row give an empty word, which
  // matches only an empty word.
  while (!list.empty()) {
    const std::size_t blank = list.find(' ');
    if (same_ignoring_case(list.substr(0, blank), word)) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

}  // namespace

// The span views the static array itself, in table order.
std::span<const FormatRow> format_table() { return kRows; }

// An id that no row carries gives nullptr.
const FormatRow* find_format(FormatId id) {
  for (const FormatRow& row : kRows) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

// There are three passes, each over the whole table, so a converter name on any row beats an alias
// on an earlier row, and an alias beats a default extension. For example, "img" is no row's name,
// so the alias pass returns GEM before the extension pass could reach EFS's earlier "IMG". "prn"
// is neither a name nor an alias, so it gets PostScript, the first row whose default extension is
// PRN.
const FormatRow* find_format(std::string_view name) {
  for (const FormatRow& row : kRows) {
    if (same_ignoring_case(row.name, name)) return &row;
  }
  for (const FormatRow& row : kRows) {
    if (listed(row.traits.aliases, name)) return &row;
  }
  for (const FormatRow& row : kRows) {
    const std::string_view ext = trimmed(row.extension);
    if (ext != "???" && same_ignoring_case(ext, name)) return &row;
  }
  return nullptr;
}

// Matches against each row's blank-separated extension list, not the three-character default. For
// example, "pcl" finds LaserJet, and "img" finds GEM because no other row lists it. An empty
// extension is refused up front, so it can never match the empty word between two blanks in a
// list.
const FormatRow* find_format_by_file_extension(std::string_view extension) {
  if (extension.empty()) return nullptr;
  for (const FormatRow& row : kRows) {
    if (listed(row.traits.extensions, extension)) return &row;
  }
  return nullptr;
}

// Built once, on the first call, as a function-local static, which the language initialises
// exactly once even under threads. Only rows with a signature test are kept. The sort is stable,
// so rows of equal precedence stay in table order. For example, Vlz and VlzFont both have 10, and
// Vlz, earlier in kRows, is tried first, then Gif at 20 and Tiff at 30. The returned span views
// the static vector and stays valid from then on.
std::span<const FormatRow* const> rows_by_precedence() {
  static const std::vector<const FormatRow*> order = [] {
    std::vector<const FormatRow*> rows;
    for (const FormatRow& row : kRows)
      if (row.traits.signature) rows.push_back(&row);
    std::stable_sort(rows.begin(), rows.end(), [](const FormatRow* a, const FormatRow* b) {
      return a->traits.precedence < b->traits.precedence;
    });
    return rows;
  }();
  return order;
}

}  // namespace veldra::formats
