/*
 * Binds the IMAGE menu leaves to handlers that drive the pointer, the page store, the busy
 * indicator and the view. Every line operation, rotate and scale first gets a range that Enter
 * confirmed and that is not empty once clipped to the page; a refusal blops and refreshes. Then
 * each runs its operation with line progress from the busy indicator and refreshes the view. Copy,
 * overlay and inlay take two corners for the source, then drag boxes of the same size to place it.
 */
#include "imageops/leaves/image_operations.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace veldra::imageops {

namespace {

struct LineLeaf {
  const char* path;
  LineOperation operation;
};

// Menu path to operation for every leaf handled by line_operation; install registers each entry,
// and a path listed twice would be set twice.
constexpr LineLeaf kLineLeaves[] = {
    {"IMAGE/FIXED/DELETE", LineOperation::Delete},
    {"IMAGE/FIXED/MIRROR", LineOperation::Mirror},
    {"IMAGE/FIXED/NEGATE", LineOperation::Negate},
    {"IMAGE/FIXED/BLANK", LineOperation::Blank},
    {"IMAGE/FIXED/FLIP", LineOperation::Flip},
    {"IMAGE/FIXED/EDGE", LineOperation::Edge},
    {"IMAGE/FIXED/XORL", LineOperation::XorLines},
    {"IMAGE/FIXED/ANALYZE/CONTRST", LineOperation::Contrast},
    {"IMAGE/FIXED/ANALYZE/GRAY", LineOperation::Gray},
    {"IMAGE/FIXED/ANALYZE/SMOOTH", LineOperation::Smooth},
    {"IMAGE/FIXED/ANALYZE/WASH", LineOperation::Wash},
    {"IMAGE/FIXED/ANALYZE/UNSTEP", LineOperation::Unstep},
    {"IMAGE/HALVE/BOTH", LineOperation::HalveBoth},
    {"IMAGE/HALVE/HORIZ", LineOperation::HalveHorizontal},
    {"IMAGE/HALVE/VERTICAL", LineOperation::HalveVertical},
    {"IMAGE/DOUBLE/BOTH", LineOperation::DoubleBoth},
    {"IMAGE/DOUBLE/HORIZ", LineOperation::DoubleHorizontal},
    {"IMAGE/DOUBLE/VERTICAL", LineOperation::DoubleVertical},
    {"IMAGE/TILT/LEFT", LineOperation::TiltLeft},
    {"IMAGE/TILT/RIGHT", LineOperation::TiltRight},
};

}  // namespace

void ImageOperations::install(ui::MenuEngine& menu) {
  // Each handler captures `this` and its operation by value, so this object must outlive the
  // menu's use of the handlers.
  for (const LineLeaf& leaf : kLineLeaves)
    menu.set_handler(leaf.path, [this, op = leaf.operation] { line_operation(op); });
  menu.set_handler("IMAGE/ROTATE", [this] { rotate(); });
  menu.set_handler("IMAGE/SCALE", [this] { scale(); });
  menu.set_handler("IMAGE/COPY", [this] { copy(CopyKind::Copy); });
  menu.set_handler("IMAGE/OVERLAY", [this] { copy(CopyKind::Overlay); });
  menu.set_handler("IMAGE/INLAY", [this] { copy(CopyKind::Inlay); });
}

SkewAngle ImageOperations::skew_angle() const {
  // Setting 1 gives Two, 2 gives Half, and any other value, 0 included, gives One.
  switch (m_session.skew_angle) {
    case 1: return SkewAngle::Two;
    case 2: return SkewAngle::Half;
    default: return SkewAngle::One;
  }
}

core::LineProgress ImageOperations::busy_progress() {
  return core::LineProgress(m_busy);
}

bool ImageOperations::refuse_if_empty(const Range& range) {
  // Clipping first means a range lying wholly off the page is refused too.
  if (!core::is_empty(core::clip_to_page(m_page, range))) return false;
  m_sound.blop();
  m_view.refresh();
  return true;
}

std::optional<Range> ImageOperations::chosen_range() {
  // A key other than Enter cancels silently, with no refresh.
  if (m_pointer.choose_range().key_class != ui::kEnter) return std::nullopt;
  // The busy indicator is reset even when the range is then refused.
  m_busy.reset();
  const Range range = m_pointer.range();
  if (refuse_if_empty(range)) return std::nullopt;
  m_breakpoints.point(9);
  return range;
}

void ImageOperations::line_operation(LineOperation operation) {
  const auto range = chosen_range();
  if (!range) return;
  core::LineProgress progress = busy_progress();
  run_line_operation(m_page, operation, *range, skew_angle(), progress);
  m_view.refresh();
}

void ImageOperations::rotate() {
  const auto range = chosen_range();
  if (!range) return;
  core::LineProgress progress = busy_progress();
  // Too near the page's end for even one strip of eight lines.
  if (rotate_square(m_page, *range, progress) == 0) m_sound.blop();
  m_view.refresh();
}

void ImageOperations::scale() {
  if (m_pointer.choose_range_and_size().key_class != ui::kEnter) return;
  const Range range = m_pointer.range();
  if (refuse_if_empty(range)) return;
  // The new size runs from the range's top-left to the size point, in
  // either direction; the picture always grows right and down.
  const core::PagePoint size = m_pointer.size_point;
  // The 64-bit casts keep the unsigned-minus-int difference from wrapping: left_byte 10 with a
  // size byte of 4 gives 6 bytes, and top_line 20 with a size line of 50 gives 30 lines.
  const auto new_bytes = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(range.left_byte) - size.byte()));
  const auto new_lines = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(range.top_line) - size.line));
  // A size point in the range's own column or row gives zero and is refused.
  if (new_bytes == 0 || new_lines == 0) {
    m_sound.blop();
    m_view.refresh();
    return;
  }
  // Unlike chosen_range, the busy reset here comes only after the size is accepted.
  m_busy.reset();
  m_breakpoints.point(9);
  core::LineProgress progress = busy_progress();
  scale_range(m_page, range, new_bytes, new_lines, progress);
  m_view.refresh();
}

Range ImageOperations::corner_box(const core::PagePoint& a, const core::PagePoint& b) {
  Range r;
  r.left_byte = static_cast<std::uint32_t>(std::max(0, std::min(a.byte(), b.byte())));
  r.top_line = static_cast<std::uint32_t>(std::max(0, std::min(a.line, b.line)));
  r.width_bytes = static_cast<std::uint32_t>(std::abs(a.byte() - b.byte()));
  r.height_lines = static_cast<std::uint32_t>(std::abs(a.line - b.line));
  return r;
}

void ImageOperations::stamp(const Range& source, const Range& destination, CopyKind kind) {
  m_breakpoints.point(9);
  m_busy.reset();
  core::LineProgress progress = busy_progress();
  copy_range(m_page, source, destination, kind, progress);
  m_view.refresh();
}

void ImageOperations::copy(CopyKind kind) {
  m_view.refresh();
  m_pointer.prompt(draw::Pointer::kUpperLeft);
  if (!m_pointer.take_point()) {
    m_view.refresh();
    return;
  }
  m_view.refresh();
  m_pointer.prompt(draw::Pointer::kLowerRight);
  // The second corner is chosen in range-end mode; any key but Enter abandons the copy.
  if (m_pointer.loop(draw::PointerMode::RangeEnd).key_class != ui::kEnter) {
    m_view.refresh();
    return;
  }
  m_view.refresh();
  // The end must be recorded before corner_box reads start and end for the source.
  m_pointer.end = m_pointer.position();
  m_pointer.remember_end();
  Range source = corner_box(m_pointer.start, m_pointer.end);

  // The selection turns round: the lower-right corner becomes the start
  // corner and the pointer goes back to the upper-left one, so that the
  // box the pointer now drags has the source's size with the pointer at
  // its upper-left.
  m_pointer.start = m_pointer.end;
  // Restoring the view origin and pointer from last_start puts the pointer back at the first
  // corner chosen.
  m_view.set_origin(m_pointer.last_start.origin);
  m_pointer.x = m_pointer.last_start.x;
  m_pointer.y = m_pointer.last_start.y;
  m_view.refresh();
  m_pointer.start_floating();

  for (;;) {
    m_pointer.prompt(draw::Pointer::kLowerRight);
    if (m_pointer.loop(draw::PointerMode::RangeEnd).key_class != ui::kEnter) {
      m_view.refresh();
      return;
    }
    m_view.refresh();
    // corner_box does not care about corner order, so the pointer may be dragged either way from
    // the fixed start corner.
    const Range destination = corner_box(m_pointer.position(), m_pointer.start);
    m_pointer.remember_end();
    stamp(source, destination, kind);
    // Overlay and inlay stop after one placement, while copy loops until a non-Enter key.
    if (kind != CopyKind::Copy) return;
    // The next copy is taken from the one just placed.
    source = destination;
  }
}

}  // namespace veldra::imageops
