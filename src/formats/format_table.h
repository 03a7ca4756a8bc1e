#pragma once
// Every picture format, one row each. The FILE leaves, CHECK and GUESS, the
// converter and the fuzzers all find their readers and writers here; adding
// a format is one file pair and one row.

#include <memory>
#include <span>
#include <string_view>

#include "formats/frame.h"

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

struct FormatRow {
  FormatId id;
  std::string_view extension;    // three characters: the default extension and the browser pattern
  std::string_view name;         // short name for the converter (--from, --to)
  std::string_view description;  // one line for listings
  std::size_t header_length;     // bytes read before the header check
  std::unique_ptr<Reader> (*make_reader)();  // a fresh reader for each file
  std::unique_ptr<Writer> (*make_writer)();  // nullptr for formats only read
};

std::span<const FormatRow> format_table();
// The row of an id; nullptr for a position that holds no format (or one not built yet).
const FormatRow* find_format(FormatId id);
// The row whose converter name or extension matches, ignoring case.
const FormatRow* find_format(std::string_view name_or_extension);

}  // namespace veldra::formats
