#pragma once
// VLZ, the program's own picture format: a ten-byte VDX file header, the
// name block (the path the file was written under), an 11-byte picture
// block header and the picture rows as one LZW stream, 9 to 12 bits a code,
// least significant bit first.
//
// The same ten-byte header, with type 0x20, opens the program's font files;
// parse_vdx_header() is the part both readers share.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "formats/frame/frame.h"

namespace veldra::formats {

inline constexpr std::uint8_t kVdxPictureType = 0x10;
inline constexpr std::uint8_t kVdxFontType = 0x20;
inline constexpr std::size_t kVdxHeaderLength = 10;

struct VdxHeader {
  std::int16_t version = 0;
  std::uint8_t type = 0;
  // Bytes 6-7: the length of the name block of a picture, of the font data
  // of a font.
  std::uint16_t length = 0;
};

// The ten bytes that open every VDX file: "VDX", a version no newer than
// 0x0201 (taken as a signed number), the type, the length field. Nothing
// when the signature or version is wrong; the caller checks the type.
std::optional<VdxHeader> parse_vdx_header(std::span<const std::uint8_t> header);

std::unique_ptr<Reader> make_vlz_reader();
// A VELDRA picture: "VDX" and the picture type.
Certainty sniff_vlz(std::span<const std::uint8_t> head);
std::unique_ptr<Writer> make_vlz_writer();

}  // namespace veldra::formats
