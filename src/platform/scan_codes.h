#pragma once
// The resolution codes of the scan parameter byte (bits 5-4), as the scanner
// and the JLASER board read them. The program's scan settings store them,
// the device area's limits depend on them and CAPCard printing sets 300 DPI
// with them, so they are defined here, below every folder that needs them.

#include <cstdint>

namespace veldra::platform {

inline constexpr std::uint8_t kResolution75 = 0x00, kResolution150 = 0x10, kResolution200 = 0x20,
                              kResolution300 = 0x30;

// Which of the four resolutions a parameter byte chooses: 0 (75 DPI) to 3
// (300 DPI); the other bits of the byte do not matter.
constexpr int resolution_index(std::uint8_t parameter_byte) { return (parameter_byte >> 4) & 3; }
inline constexpr int kResolutionDpi[4] = {75, 150, 200, 300};

}  // namespace veldra::platform
