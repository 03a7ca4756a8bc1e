#pragma once
// Showing that a long piece of work is alive. The busy indicator on the
// screen is one Progress; the work itself only knows this interface, so it
// runs the same with no screen at all.

namespace veldra::core {

class Progress {
 public:
  virtual ~Progress() = default;
  // Back to the first stage, at the start of a piece of work.
  virtual void reset() = 0;
  // One stage further.
  virtual void step() = 0;
};

// Counts the lines an operation has done and steps its progress once every
// 16 of them, so a long operation shows that it is alive without spending
// time on the display for every line. Without a progress it only counts.
class LineProgress {
 public:
  static constexpr int kLinesPerStep = 16;

  LineProgress() = default;
  explicit LineProgress(Progress& shown) : m_shown(&shown) {}

  void line() {
    if (--m_left == 0) {
      m_left = kLinesPerStep;
      if (m_shown) m_shown->step();
    }
  }

 private:
  Progress* m_shown = nullptr;
  int m_left = kLinesPerStep;
};

}  // namespace veldra::core
