/*
 * Collects decoded rows in the sink's lent memory when it offers room for at least one row, else
 * in its own buffer of up to 32 KB, and hands each full batch on with one sink call and one
 * progress step.
 */
#include "formats/codecs/row_batch.h"

#include <algorithm>
#include <span>

namespace veldra::formats {

RowBatch::RowBatch(ReadContext& context, std::uint32_t width_bytes)
    : m_context(context),
      m_width(std::max<std::uint32_t>(width_bytes, 1)),
      m_capacity(std::max<std::uint32_t>(1, 32768 / std::max<std::uint32_t>(width_bytes, 1))),
      m_rows(std::size_t{m_capacity} * m_width, 0) {
  start();
}

void RowBatch::start() {
  m_lender = m_context.sink.line_room();
  const std::span<std::uint8_t> room =
      m_lender ? m_lender->room(std::size_t{m_capacity} * m_width) : std::span<std::uint8_t>{};
  const bool in_room = room.size() >= m_width;
  m_base = in_room ? room.data() : m_rows.data();
  m_batch_rows = in_room ? static_cast<std::uint32_t>(room.size() / m_width) : m_capacity;
}

bool RowBatch::flush() {
  if (m_count && !m_full) {
    const std::size_t n = std::size_t{m_count} * m_width;
    m_full = m_base != m_rows.data() ? m_lender->take_room(n) : m_context.sink.place(m_rows.data(), n);
    m_context.step();
  }
  m_count = 0;
  if (!m_full) start();
  return m_full;
}

}  // namespace veldra::formats
