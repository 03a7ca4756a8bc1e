#pragma once
// HP LaserJet print files: their raster graphics read as picture rows.

#include <memory>

#include "formats/frame/frame.h"

namespace veldra::formats {

// The widest raster row kept, in bytes (the widest page).
inline constexpr std::size_t kMaxRasterRowBytes = 1024;
// The most rows a LaserJet file gives, blank rows included (the longest page).
inline constexpr std::uint32_t kMaxRasterRows = 65535;

std::unique_ptr<Reader> make_laserjet_reader();

}  // namespace veldra::formats
