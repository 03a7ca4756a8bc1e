#pragma once
// Clip-art libraries read as one tall picture.
//
//   DAT  PrintShop: graphics of 88 x 52 pels (572 bytes each) one after
//        another; the reader lays them out seven across, 77 bytes x 52 lines
//        per band.
//   SHP  NewsMaster: each graphic a 4-byte header (byte 1 rows, byte 2 width
//        in pels), its rows, then a separator byte; the reader stacks them
//        at the left of 80-byte lines.
//
// Both pictures are declared 6000 lines long; the library ends where the
// file does.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_printshop_reader();
std::unique_ptr<Reader> make_newsmaster_reader();

}  // namespace veldra::formats
