/*
 * Collects the picture lines a program sends to the capture card and writes each finished job out
 * as a PNG. print_line decodes a record of seven little-endian 16-bit words, copies that line's
 * bytes out of the given memory into a growing set of rows, and keeps the record. eject assembles
 * the rows into one picture, writes it under the next free CAPCARD name, hands the records over as
 * the last job and starts afresh.
 */
#include "platform/capcard.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/host_images.h"
#include "platform/numbered_files.h"

namespace veldra::platform {

namespace {

constexpr int kWords = static_cast<int>(CapcardLineRecord::kBytes / 2);

}  // namespace

CapcardLineRecord::Bytes CapcardLineRecord::bytes() const {
  // Words are written low byte first, in the order column, line, width, count, offset, segment,
  // stride; from_bytes reads them back in the same order.
  const std::uint16_t words[kWords] = {column, line, width, count, offset, segment, stride};
  Bytes out{};
  for (int i = 0; i < kWords; ++i) {
    out[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
  }
  return out;
}

CapcardLineRecord CapcardLineRecord::from_bytes(const Bytes& bytes) {
  std::uint16_t words[kWords];
  for (int i = 0; i < kWords; ++i) words[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return {words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
}

void CapCard::print_line(const CapcardLineRecord::Bytes& bytes, std::span<const std::uint8_t> memory) {
  const CapcardLineRecord record = CapcardLineRecord::from_bytes(bytes);
  const std::size_t column = record.column;
  const std::size_t line = record.line;
  const std::size_t width = record.width;
  const std::size_t offset = record.offset;
  ++m_lines;
  m_records.push_back(record);
  // Every record is counted and kept, even when nothing is copied. Only width and offset bound the
  // copy here, and it is cut at the end of memory.
  if (width == 0 || offset >= memory.size()) return;
  const std::size_t n = std::min(width, memory.size() - offset);
  if (m_rows.size() <= line) m_rows.resize(line + 1);
  std::vector<std::uint8_t>& row = m_rows[line];
  // Gaps left of column, and rows never printed, read as 0xFF. A later line at the same place
  // overwrites the earlier bytes.
  if (row.size() < column + n) row.resize(column + n, 0xFF);
  std::memcpy(row.data() + column, memory.data() + offset, n);
  m_width_bytes = std::max(m_width_bytes, column + n);
}

std::optional<std::filesystem::path> CapCard::eject(int dpi) {
  std::optional<std::filesystem::path> written;
  if (m_width_bytes > 0 && !m_rows.empty()) {
    const std::size_t w = m_width_bytes;
    // Rows shorter than the widest stay 0xFF to the right in the picture.
    std::vector<std::uint8_t> bits(w * m_rows.size(), 0xFF);
    for (std::size_t y = 0; y < m_rows.size(); ++y)
      if (!m_rows[y].empty()) std::memcpy(bits.data() + y * w, m_rows[y].data(), m_rows[y].size());
    const std::vector<std::uint8_t> png = encode_bits_png(bits.data(), static_cast<int>(w), static_cast<int>(8 * w),
                                                          static_cast<int>(m_rows.size()), dpi);
    written = write_next_free(m_folder, "CAPCARD", ".PNG", png);
  }
  m_rows.clear();
  m_width_bytes = 0;
  m_lines = 0;
  // The clear after the move leaves the record list empty, rather than unspecified, for the next
  // job.
  m_last_job = std::move(m_records);
  m_records.clear();
  return written;
}

}  // namespace veldra::platform
