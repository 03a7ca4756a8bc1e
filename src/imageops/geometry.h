#pragma once
// The operations that move picture content between places or change its
// geometry: turning a square about its diagonal, resampling a range to a
// new size, and stamping one range onto another by copying, ORing or
// XORing whole bytes.

#include <cstdint>
#include <vector>

#include "core/page_geometry.h"
#include "core/page_store.h"
#include "core/progress.h"

namespace veldra::imageops {

using core::LineProgress;
using core::Range;

// ROTATE: the square of 8w x 8w pels at the range's top-left (w = the
// range's width in bytes; its height does not matter) is transposed about
// its top-left to bottom-right diagonal. Where the square would run past
// the page's last line it is made smaller, a byte column at a time, until
// it fits. Returns the side of the square turned, in bytes (0: nothing).
std::uint32_t rotate_square(core::PageStore& page, const Range& range, LineProgress& progress);

// One line of SCALE: `old_bytes` bytes resampled to `new_bytes` bytes.
// Shrinking walks the pels from the left, growing from the right; a pel is
// written as often as a running sum says, so that the first pel met may be
// written one time fewer than the others, and the output pels the sum does
// not reach are clear.
class LineScaler {
 public:
  LineScaler(std::uint32_t old_bytes, std::uint32_t new_bytes);

  std::uint32_t old_bytes() const { return m_old_bytes; }
  std::uint32_t new_bytes() const { return m_new_bytes; }
  // `source` holds old_bytes + 1 bytes, the last one clear; `out` receives
  // the first `bytes` (at most new_bytes) bytes of the new line and must
  // not overlap it.
  void scale(const std::uint8_t* source, std::uint8_t* out, std::uint32_t bytes) const;

 private:
  std::uint32_t m_old_bytes;
  std::uint32_t m_new_bytes;
  // For each output pel, left to right: the source byte it comes from and
  // the shift that brings its pel to bit 0. Pels the sum leaves unwritten
  // come from the clear byte after the source.
  std::vector<std::uint32_t> m_byte;
  std::vector<std::uint8_t> m_shift;
  // Output pel `pel`'s source pel counted from the source's first, or -1
  // where the sum leaves it clear.
  std::int64_t source_pel(std::size_t pel) const;
  // The quick way to an output byte whose eight pels come from 16
  // consecutive source pels: where those start, and the pattern that picks
  // the eight from them (two tables of 256 bytes, for the first and the
  // second eight of the 16). Bytes without a pattern go pel by pel.
  void find_windows();
  static constexpr std::uint16_t kPelByPel = 0xFFFF;
  struct Window {
    std::uint32_t byte = 0;
    std::uint8_t offset = 0;
    std::uint16_t pattern = kPelByPel;
  };
  std::vector<Window> m_windows;
  std::vector<std::uint8_t> m_patterns;
  // Where the sizes have a small common measure (old = q * g and
  // new = p * g bytes, p and q at most 8), output bytes p k .. p k + p - 1
  // take their pels from source bytes q k .. q k + q - 1 (and, growing, the
  // last pel of the byte before them) in the same way for every k: one table
  // per source byte gives its pels' share of the p output bytes.
  void find_groups();
  template <unsigned kIn, bool kLeft>
  void scale_groups(const std::uint8_t* source, std::uint8_t* out, std::uint32_t bytes) const;
  std::uint32_t m_group_out = 0;  // p; 0 where there is no such measure
  std::uint32_t m_group_in = 0;   // q
  bool m_group_left = false;      // whether the byte before the group is read
  std::vector<std::uint64_t> m_group_tables;
  // Shrinking takes each source pel at most once and in order: the pels
  // taken from each 32 source pels, as a mask with the first pel in the top
  // bit, and how many they are. Used where the processor gathers masked
  // bits in one step.
  void find_selection();
  void select_pels(const std::uint8_t* source, std::uint8_t* out, std::uint32_t bytes) const;
  std::vector<std::uint32_t> m_select;
  std::vector<std::uint8_t> m_select_count;
  // Growing (in the same places) writes each source pel one or more times
  // side by side, in order: for each 32 output pels, the source pels they
  // take are spread to where their runs begin, and the runs are filled.
  struct Spread {
    std::uint32_t byte = 0;    // the source byte holding the first pel taken
    std::uint8_t shift = 0;    // that pel's place in it, from the top
    std::uint8_t drop = 32;    // 32 less the number of source pels taken
    std::uint32_t deposit = 0; // the output pels that begin a run
    std::uint32_t fill = 0;    // the output pels that repeat the pel before
  };
  void find_spreads();
  void spread_pels(const std::uint8_t* source, std::uint8_t* out, std::uint32_t bytes) const;
  std::vector<Spread> m_spreads;
  unsigned m_fill_steps = 0;
};

// Which source line (counted from the range's top) SCALE writes into
// destination line `line` of `new_lines` when the range has `old_lines`.
std::uint32_t scale_source_line(std::uint32_t old_lines, std::uint32_t new_lines, std::uint32_t line);

// SCALE: the range resampled to new_bytes x new_lines from its own
// top-left. Lines and bytes of the old range beyond the new size keep
// their content; nothing is written past the page's right edge or last
// line.
void scale_range(core::PageStore& page, const Range& range, std::uint32_t new_bytes, std::uint32_t new_lines,
                 LineProgress& progress);

enum class CopyKind {
  Copy,     // the destination byte becomes the source byte
  Overlay,  // ORed in
  Inlay,    // XORed in
};

// Stamps the source onto the destination, taking the destination's width
// and height (at least one line). Lines and bytes are walked in the order
// that keeps an overlapping source intact until it has been read.
void copy_range(core::PageStore& page, const Range& source, const Range& destination, CopyKind kind,
                LineProgress& progress);

}  // namespace veldra::imageops
