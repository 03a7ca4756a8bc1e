#pragma once
// The 1024-byte record of durable settings, as it is kept in CONFIG.VX.
// Fields are read and written at their fixed offsets, little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace veldra::ui {

class ConfigRecord {
 public:
  static constexpr std::size_t kSize = 1024;
  static constexpr int kMacroSlots = 10;
  static constexpr std::size_t kMacroBytes = 73;  // 72 characters and a zero

  // Field offsets.
  static constexpr std::size_t kTextAttribute = 6;
  static constexpr std::size_t kBaudCode = 8;
  static constexpr std::size_t kBreakpoint = 11;
  static constexpr std::size_t kScreenMode = 12;
  static constexpr std::size_t kFontReference = 13;
  static constexpr std::size_t kHelpFile = 15;
  static constexpr std::size_t kBandHeight = 79;
  static constexpr std::size_t kPort = 80;
  static constexpr std::size_t kOrientation = 82;
  static constexpr std::size_t kNegative = 83;
  static constexpr std::size_t kFraming = 84;
  static constexpr std::size_t kDensity = 85;
  static constexpr std::size_t kPrinterModel = 86;
  static constexpr std::size_t kCharacterScale = 88;
  static constexpr std::size_t kTalkOff = 90;
  static constexpr std::size_t kPageWidth = 91;
  static constexpr std::size_t kMacros = 93;
  static constexpr std::size_t kExpandedKb = 823;
  static constexpr std::size_t kJlaserResolution = 825;
  static constexpr std::size_t kJlaserOriginals = 827;
  static constexpr std::size_t kJlaserPaper = 829;
  static constexpr std::size_t kJlaserTray = 831;
  static constexpr std::size_t kBlipOff = 833;
  static constexpr std::size_t kScanNegative = 834;
  static constexpr std::size_t kTwoPass = 835;
  static constexpr std::size_t kPlanes = 836;

  ConfigRecord() { reset_to_defaults(); }
  void reset_to_defaults();

  std::uint8_t byte(std::size_t offset) const { return m_bytes[offset]; }
  void set_byte(std::size_t offset, std::uint8_t value) { m_bytes[offset] = value; }
  std::uint16_t word(std::size_t offset) const {
    return static_cast<std::uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8));
  }
  void set_word(std::size_t offset, std::uint16_t value) {
    m_bytes[offset] = static_cast<std::uint8_t>(value);
    m_bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  // Macro slot 1..10 (10 is the one started with Alt-0): its text up to the
  // first zero, at most 72 characters.
  std::string macro(int slot) const;
  void set_macro(int slot, const std::string& text);

  std::array<std::uint8_t, kSize>& bytes() { return m_bytes; }
  const std::array<std::uint8_t, kSize>& bytes() const { return m_bytes; }

 private:
  std::array<std::uint8_t, kSize> m_bytes{};
};

}  // namespace veldra::ui
