#pragma once
// Plain-row raster formats: a short header that gives the picture size, then
// the picture lines as stored, one bit per pel, most significant bit leftmost.
//
//   PIG   Ricoh IS30 pixel image        18-byte header, sizes as ASCII digits
//   IMG   EFS image                     44-byte header
//   RAS   Show file                     no header, always 640 x 184
//   RAW   FONTASY load block, BASIC PUT/GET blocks (read and written)
//   ART   PFS First Publisher           corner coordinates
//   CA    Newsroom Pro                  "T", then corner coordinates

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

std::unique_ptr<Reader> make_pig_reader();
std::unique_ptr<Reader> make_efs_reader();
std::unique_ptr<Reader> make_ras_reader();
std::unique_ptr<Reader> make_fontasy_reader();
std::unique_ptr<Writer> make_fontasy_writer();
std::unique_ptr<Reader> make_art_reader();
std::unique_ptr<Reader> make_ca_reader();

}  // namespace veldra::formats
