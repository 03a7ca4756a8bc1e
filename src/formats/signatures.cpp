/*
 * Guesses a picture format from the first bytes of a file, or from a file name's extension.
 * recognise runs fixed tests in turn and returns the first that matches, marked as a signature or
 * as weak. format_of_extension lowercases the text after the last dot and looks it up in a fixed
 * list. Either gives nothing when no test or entry matches.
 */
#include "formats/signatures.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "formats/frame.h"

namespace veldra::formats {

namespace {

// A head shorter than the prefix gives false, so callers may pass short heads without a size
// check. The prefix's own bytes are compared, including its zero bytes.
bool starts_with(std::span<const std::uint8_t> head, std::string_view prefix) {
  return head.size() >= prefix.size() && std::memcmp(head.data(), prefix.data(), prefix.size()) == 0;
}

// A head under 132 bytes never matches. Byte 1 must lie in 1..63, and bytes 0, 74 and 128 to 130
// must be zero.
bool macbinary_paint(std::span<const std::uint8_t> h) {
  // A MacBinary header in front of a MacPaint document: version 0, a name,
  // type "PNTG", and the picture's own version word after the 128 bytes.
  return h.size() >= 132 && h[0] == 0 && h[1] >= 1 && h[1] <= 63 && h[74] == 0 &&
         starts_with(h.subspan(65), "PNTG") && h[128] == 0 && h[129] == 0 && h[130] == 0 && h[131] <= 3;
}

}  // namespace

std::optional<Recognised> recognise(std::span<const std::uint8_t> h) {
  auto sure = [](FormatId id) { return Recognised{id, Certainty::Signature}; };
  auto weak = [](FormatId id) { return Recognised{id, Certainty::Weak}; };
  // The size check comes after the prefix test, so a three- to five-byte head starting with VDX
  // falls through to the later tests instead of reading byte 5.
  if (starts_with(h, "VDX") && h.size() >= 6) {
    if (h[5] == 0x10) return sure(FormatId::Vlz);
    if (h[5] == 0x20) return sure(FormatId::VlzFont);
  }
  if (starts_with(h, "GIF8")) return sure(FormatId::Gif);
  if (starts_with(h, std::string_view("II*\0", 4)) || starts_with(h, std::string_view("MM\0*", 4)))
    return sure(FormatId::Tiff);
  if (h.size() >= 4 && le32(h.data()) == 987654321u) return sure(FormatId::Dcx);
  if (h.size() >= 3 && h[0] == 0x0A && h[1] <= 5 && h[2] == 0x01) return sure(FormatId::Pcx);
  if (starts_with(h, "DanM") || starts_with(h, "LinS")) return sure(FormatId::Msp);
  if (starts_with(h, "FORM") && h.size() >= 12 && (std::memcmp(h.data() + 8, "ILBM", 4) == 0 ||
                                                   std::memcmp(h.data() + 8, "PBM ", 4) == 0))
    return sure(FormatId::Iff);
  if (starts_with(h, "AutoCAD Slide\r\n\x1a")) return sure(FormatId::Slide);
  static constexpr std::uint8_t kLotus[17] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                              0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
  if (h.size() >= 17 && std::memcmp(h.data(), kLotus, 17) == 0) return sure(FormatId::LotusPic);
  if (starts_with(h, "%!")) return sure(FormatId::PostScript);
  if (h.size() >= 3 && h[0] == 0x1B && h[1] == 'G' && (h[2] == 'H' || h[2] == 'M')) return sure(FormatId::Rle);
  if (h.size() >= 16 && be16(h.data()) == 1 && be16(h.data() + 2) >= 8 && be16(h.data() + 2) <= 64 &&
      be16(h.data() + 4) >= 1 && be16(h.data() + 4) <= 8 && be16(h.data() + 6) >= 1 && be16(h.data() + 6) <= 8)
    return sure(FormatId::GemImg);
  if (macbinary_paint(h)) return sure(FormatId::MacPaint);
  if (h.size() >= 3 && h[0] == 0xFD && h[1] == 0x00 && (h[2] == 0xA0 || h[2] == 0xB0 || h[2] == 0xB8))
    return sure(FormatId::Bsave);
  // h[1] serves as an offset: the byte at h[1] + 2 must exist and be 0x91. For example, h[1] = 4
  // needs at least 7 bytes, with h[6] = 0x91.
  if (h.size() >= 3 && h[0] == 0x70 && std::size_t{h[1]} + 2 < h.size() && h[h[1] + 2] == 0x91)
    return weak(FormatId::Isf);
  // The weak tests run only after every signature test has failed, so a head that both kinds would
  // accept gets the signature's format.
  if (h.size() >= 2 && h[0] == 0xFF && h[1] == 0xFF) return weak(FormatId::Wips);
  // A bare MacPaint file, or one whose MacBinary header was blanked.
  if (h.size() >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 0 && h[3] <= 3) return weak(FormatId::MacPaint);
  return std::nullopt;
}

std::optional<FormatId> format_of_extension(std::string_view file_name) {
  const auto dot = file_name.find_last_of('.');
  const auto slash = file_name.find_last_of("/\\");
  // No dot, or a dot only in a directory part before the last slash or backslash, means no
  // extension. For example, "dir.v/file" gives nothing.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::nullopt;
  std::string ext(file_name.substr(dot + 1));
  // Lowercased so that "PIC" and "pic" find the same entry, since the entries are all lower case.
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Known {
    const char* ext;
    FormatId id;
  };
  static constexpr Known kKnown[] = {
      {"vlz", FormatId::Vlz},     {"mac", FormatId::MacPaint}, {"pntg", FormatId::MacPaint},
      {"pcx", FormatId::Pcx},     {"pcc", FormatId::Pcx},      {"dcx", FormatId::Dcx},
      {"msp", FormatId::Msp},     {"cut", FormatId::Cut},      {"rle", FormatId::Rle},
      {"gif", FormatId::Gif},     {"tif", FormatId::Tiff},     {"tiff", FormatId::Tiff},
      {"img", FormatId::GemImg},  {"pig", FormatId::Pig},      {"ras", FormatId::Ras},
      {"pi1", FormatId::Degas},   {"pi3", FormatId::Degas},    {"raw", FormatId::Fontasy},
      {"art", FormatId::FirstPublisher}, {"ca", FormatId::NewsroomCa}, {"dat", FormatId::PrintShop},
      {"shp", FormatId::NewsMaster}, {"pda", FormatId::Pda},   {"iff", FormatId::Iff},
      {"lbm", FormatId::Iff},     {"ilbm", FormatId::Iff},     {"sld", FormatId::Slide},
      {"pic", FormatId::LotusPic}, {"bas", FormatId::Bsave},   {"sfp", FormatId::SoftFont},
      {"prn", FormatId::LaserJet}, {"txt", FormatId::Text},    {"ps", FormatId::PostScript},
  };
  // Each extension appears once in the list, so the first match is the only one. A name ending in
  // a dot gives an empty extension, which matches no entry.
  for (const auto& k : kKnown)
    if (ext == k.ext) return k.id;
  return std::nullopt;
}

}  // namespace veldra::formats
