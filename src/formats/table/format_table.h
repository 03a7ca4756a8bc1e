#pragma once
// Every picture format, one row each. The FILE leaves, CHECK and GUESS, the
// converter and the fuzzers all find their readers and writers here; adding
// a format is one file pair and one row.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "formats/frame/frame.h"

namespace veldra::formats {

// The row positions of the original table, kept as ids so that leaves and
// tests can name a row.
enum class FormatId : int {
  Pig = 0,
  EfsImg = 1,
  Msp = 2,
  Cut = 4,
  Bsave = 5,
  Ras = 7,
  Wips = 8,
  Rle = 10,
  MacPaint = 11,
  Vlz = 12,
  Pcx = 13,
  Text = 14,
  LotusPic = 15,
  Tiff = 17,
  Fontasy = 18,
  GemImg = 19,
  Isf = 20,
  Degas = 22,
  VlzFont = 23,
  PostScript = 24,
  FirstPublisher = 25,
  NewsroomCa = 28,
  SoftFont = 29,
  LaserJet = 30,
  Gif = 31,
  Guess = 32,
  Pda = 34,
  Iff = 35,
  Slide = 37,
  Dcx = 41,
  PrintShop = 42,
  NewsMaster = 43,
};

// A writer of a row's format under a name of its own: the same writer with
// its leaf parameter fixed (MacPaint with a MacBinary header is "macbin").
struct WriterVariant {
  std::string_view name;  // for the converter's --to
  int variant;            // the WriteContext::variant it writes with
};

// The largest picture a fixed-size format holds; zero: any size.
struct SizeLimit {
  std::uint32_t width_bytes = 0;
  std::uint32_t lines = 0;
  bool fixed() const { return width_bytes != 0; }
};

// Everything about a row besides its reader and writer.
struct FormatTraits {
  // The signature test, nullptr for formats without one (recognised by
  // their extension or named by the user).
  SignatureTest signature = nullptr;
  // Recognition tries the signature tests in increasing precedence (rows of
  // equal precedence in table order) and takes the first that is not None.
  // The numbers are the order the tests have always run in; a Weak test
  // placed before a Sure one must not accept what the Sure one does.
  int precedence = 0;
  // The extensions of file names that pick this row (lower case, separated
  // by blanks). Rows sharing a default extension list it only on the one
  // that takes such files: .img is GEM's, .prn LaserJet's, .vlz the picture's.
  std::string_view extensions;
  // Other names the converter takes for the row (lower case, separated by blanks).
  std::string_view aliases;
  // The reader draws onto a page (through the DrawingSurface) instead of
  // handing lines of its own size to the sink.
  bool draws = false;
  // The reader asks the user something (Questions): a bad header, a page.
  bool asks_user = false;
  // How many pages a file can hold (1 but for multi-page formats).
  std::uint32_t most_pages = 1;
  // The largest picture the writer takes.
  SizeLimit largest{};
  // Writers of the format under names of their own.
  std::span<const WriterVariant> writer_variants{};
  // For rows that draw: the page the reader needs, from the file, given the
  // page it would get otherwise; nullptr keeps that page.
  PictureSize (*drawing_page)(std::span<const std::uint8_t> file, PictureSize usual) = nullptr;
  // The reader's leaf parameter when nobody names one, from the file
  // (BSAVE's screen layout); nullptr: 0.
  int (*reader_variant_of)(std::span<const std::uint8_t> file) = nullptr;
  // Why the converter cannot use the reader, for rows whose readers load
  // into the program rather than make a picture; empty for the others.
  std::string_view converter_refusal;
};

struct FormatRow {
  FormatId id;
  std::string_view extension;    // three characters: the default extension and the browser pattern
  std::string_view name;         // short name for the converter (--from, --to)
  std::string_view description;  // one line for listings
  std::size_t header_length;     // bytes read before the header check
  std::unique_ptr<Reader> (*make_reader)();  // a fresh reader for each file
  std::unique_ptr<Writer> (*make_writer)();  // nullptr for formats only read
  FormatTraits traits{};

  bool reads() const { return make_reader != nullptr; }
  bool writes() const { return make_writer != nullptr; }
};

std::span<const FormatRow> format_table();
// The row of an id; nullptr for a position that holds no format.
const FormatRow* find_format(FormatId id);
// The row a name picks, ignoring case: a converter name, then an alias,
// then a default extension (the first row that has it).
const FormatRow* find_format(std::string_view name_or_extension);
// The row whose file-name extensions hold `extension` (without the dot,
// any case); nullptr when no row claims it.
const FormatRow* find_format_by_file_extension(std::string_view extension);
// The rows with a signature test, in the order recognition tries them.
std::span<const FormatRow* const> rows_by_precedence();

}  // namespace veldra::formats
