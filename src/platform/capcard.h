#pragma once
// A LaserMaster CAPCard with its resident driver, simulated: the driver
// takes one line record per picture line (seven 16-bit words, low byte
// first: start column in bytes, line on the card's page, width in bytes,
// line count, offset and segment of the line's bytes, bytes per line) and
// the card lays each line onto its page. When the job ends the page comes
// out as a PNG in the start folder, CAPCARD1.PNG, CAPCARD2.PNG, ... (the
// next number not yet taken in any mix of cases, platform/numbered_files.h),
// at the resolution the job used.
//
// The page shows what was sent as the screen shows the picture: a set bit
// is a white dot; paper that no line reached is white too. The PNG runs
// from the card page's top-left corner to the furthest dot sent.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace veldra::platform {

// The record the driver takes for each line: seven 16-bit words. The
// program writes it and the card reads it, so both use this one layout.
struct CapcardLineRecord {
  static constexpr std::size_t kBytes = 14;
  using Bytes = std::array<std::uint8_t, kBytes>;

  std::uint16_t column = 0;   // start column on the card's page, in bytes
  std::uint16_t line = 0;     // line on the card's page
  std::uint16_t width = 0;    // line width in bytes
  std::uint16_t count = 0;    // lines described
  std::uint16_t offset = 0;   // offset of the line's bytes in the data buffer
  std::uint16_t segment = 0;  // segment of the data buffer
  std::uint16_t stride = 0;   // bytes per line of the data buffer

  // The 14 bytes as the driver reads them, each word low byte first.
  Bytes bytes() const;
  static CapcardLineRecord from_bytes(const Bytes& bytes);
};

class CapCard {
 public:
  explicit CapCard(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  // The driver call for one line. `memory` is what the record's segment
  // names (the I/O buffer); the line's bytes start at the record's offset.
  // Bytes the record names outside `memory` are not printed.
  void print_line(const CapcardLineRecord::Bytes& record, std::span<const std::uint8_t> memory);
  // Lines laid on the page since the last eject.
  std::size_t lines_printed() const { return m_lines; }
  // The records of the last job that ended, in the order they came (for
  // tests, as the scanning devices record their calls).
  const std::vector<CapcardLineRecord>& last_job() const { return m_last_job; }
  // The job ends: the page goes out as the next CAPCARDn.PNG stating `dpi`
  // (nothing when no line was sent). Returns the file written.
  std::optional<std::filesystem::path> eject(int dpi);

 private:
  std::filesystem::path m_folder;
  std::vector<std::vector<std::uint8_t>> m_rows;  // by card line; an empty row is blank paper
  std::size_t m_width_bytes = 0;
  std::size_t m_lines = 0;
  std::vector<CapcardLineRecord> m_records;  // of the job under way
  std::vector<CapcardLineRecord> m_last_job;
};

}  // namespace veldra::platform
