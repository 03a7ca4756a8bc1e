#pragma once
// Rows decoded straight into a batch that goes to the sink in large pieces,
// for readers that make whole picture lines one at a time (TIFF, WIPS, ISF):
// the reader asks for the next row, writes all of it and commits it; a
// batch goes to the sink, and steps the busy indicator, once it is full or
// flushed.

#include <cstdint>
#include <vector>

#include "formats/frame/frame.h"

namespace veldra::formats {

class RowBatch {
 public:
  RowBatch(ReadContext& context, std::uint32_t width_bytes);
  // Where the current row is made: in the sink's own room when it gives
  // some, else in the batch's buffer.
  std::uint8_t* row() { return m_base + std::size_t{m_count} * m_width; }
  // Takes the current row; true once the sink is full.
  bool commit() {
    if (++m_count == m_batch_rows) return flush();
    return false;
  }
  // Rows the current batch still has room for, from row() on (at least 1):
  // a reader that makes many rows at once writes them there and commits
  // them together.
  std::uint32_t room_rows() const { return m_batch_rows - m_count; }
  // Takes n rows (at most room_rows()); true once the sink is full.
  bool commit_rows(std::uint32_t n) {
    m_count += n;
    if (m_count == m_batch_rows) return flush();
    return false;
  }
  // Hands the collected rows to the sink; true once it is full.
  bool flush();
  bool full() const { return m_full; }

 private:
  // Asks the sink for room for the next batch, when it lends some.
  void start();

  ReadContext& m_context;
  std::uint32_t m_width;
  std::uint32_t m_capacity;
  std::uint32_t m_count = 0;
  bool m_full = false;
  std::vector<std::uint8_t> m_rows;
  LineRoom* m_lender = nullptr;     // the sink's lent memory, if it has some
  std::uint8_t* m_base = nullptr;  // the sink's room or m_rows
  std::uint32_t m_batch_rows = 1;  // rows the current batch holds
};

}  // namespace veldra::formats
