#pragma once
// How readers and writers step the busy indicator: one rule for all of them.
// A reader or writer keeps a count of its progress (bytes of input used, the
// offset reached in the file, bytes produced, lines done) and reports it; the
// indicator steps each time the count has moved a fixed distance past where
// it last stepped, counting from 0. The distances are each format's own and
// stay as they are, since headless runs and tests count the steps: readers
// step every 16 KB (InputStream::kChunk), line counters every 256 lines
// (MacPaint's writer every 64).
//
// Readers that step once for every block they read (the raw bodies, the bit
// and LZW windows, the row batches) call ReadContext::step() directly.

#include <cstdint>
#include <functional>

#include "formats/frame/frame.h"

namespace veldra::formats {

class ProgressSteps {
 public:
  static constexpr std::uint64_t kInputBytes = InputStream::kChunk;
  static constexpr std::uint64_t kLines = 256;

  // `progress` (which may be empty) must outlive the stepper.
  ProgressSteps(const std::function<void()>& progress, std::uint64_t every) : m_progress(&progress), m_every(every) {}

  // The count has reached `count`; steps when that is `every` or more past
  // the last step. Counts of lines are reported after each line (1, 2, ...),
  // so they step at each multiple of `every`.
  void reached(std::uint64_t count) {
    if (count - m_stepped >= m_every) {
      m_stepped = count;
      if (*m_progress) (*m_progress)();
    }
  }
  // How far the count must still move for the next step (for a decoder
  // that works in passes and stops a pass there).
  std::uint64_t left(std::uint64_t count) const { return m_stepped + m_every - count; }

 private:
  const std::function<void()>* m_progress;
  std::uint64_t m_every;
  std::uint64_t m_stepped = 0;
};

}  // namespace veldra::formats
