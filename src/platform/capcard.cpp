#include "platform/capcard.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/host_images.h"

namespace veldra::platform {

namespace {

std::uint16_t word(const std::array<std::uint8_t, 14>& r, int i) {
  return static_cast<std::uint16_t>(r[2 * i] | (r[2 * i + 1] << 8));
}

// Whether the folder holds `name` in any mix of cases.
bool taken(const std::filesystem::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string n = entry.path().filename().string();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == name) return true;
  }
  return false;
}

}  // namespace

void CapCard::print_line(const std::array<std::uint8_t, 14>& record, std::span<const std::uint8_t> memory) {
  const std::size_t column = word(record, 0);
  const std::size_t line = word(record, 1);
  const std::size_t width = word(record, 2);
  const std::size_t offset = word(record, 4);
  ++m_lines;
  if (width == 0 || offset >= memory.size()) return;
  const std::size_t n = std::min(width, memory.size() - offset);
  if (m_rows.size() <= line) m_rows.resize(line + 1);
  std::vector<std::uint8_t>& row = m_rows[line];
  if (row.size() < column + n) row.resize(column + n, 0xFF);
  std::memcpy(row.data() + column, memory.data() + offset, n);
  m_width_bytes = std::max(m_width_bytes, column + n);
}

std::optional<std::filesystem::path> CapCard::eject(int dpi) {
  std::optional<std::filesystem::path> written;
  if (m_width_bytes > 0 && !m_rows.empty()) {
    const std::size_t w = m_width_bytes;
    std::vector<std::uint8_t> bits(w * m_rows.size(), 0xFF);
    for (std::size_t y = 0; y < m_rows.size(); ++y)
      if (!m_rows[y].empty()) std::memcpy(bits.data() + y * w, m_rows[y].data(), m_rows[y].size());
    const std::vector<std::uint8_t> png = encode_bits_png(bits.data(), static_cast<int>(w), static_cast<int>(8 * w),
                                                          static_cast<int>(m_rows.size()), dpi);
    for (int number = 1; !written; ++number) {
      const std::string name = "CAPCARD" + std::to_string(number) + ".PNG";
      if (taken(m_folder, name)) continue;
      std::ofstream out(m_folder / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      if (!out) break;
      written = m_folder / name;
    }
  }
  m_rows.clear();
  m_width_bytes = 0;
  m_lines = 0;
  return written;
}

}  // namespace veldra::platform
