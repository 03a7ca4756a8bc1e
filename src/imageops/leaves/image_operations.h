#pragma once
// The IMAGE leaves: each asks for its range with the pointer, runs one of
// the image operations on the page with the busy indicator going, and
// shows the result. The operations themselves are in line_operations.h,
// filters.h and geometry.h and need none of this.

#include <optional>

#include "core/breakpoints.h"
#include "core/page_store.h"
#include "core/progress.h"
#include "display/view.h"
#include "draw/pointer.h"
#include "imageops/geometry.h"
#include "imageops/line_operations.h"
#include "ui/menu.h"
#include "ui/settings.h"
#include "ui/sound.h"

namespace veldra::imageops {

class ImageOperations {
 public:
  ImageOperations(core::PageStore& page, draw::Pointer& pointer, display::View& view, ui::Sound& sound,
                  core::Progress& busy, const core::Breakpoints& breakpoints,
                  const ui::SessionSettings& session)
      : m_page(page), m_pointer(pointer), m_view(view), m_sound(sound), m_busy(busy), m_breakpoints(breakpoints),
        m_session(session) {}

  // Registers the handler of every IMAGE leaf this class owns (all but
  // ZOOM and the TILT/ANGLE settings).
  void install(ui::MenuEngine& menu);

  // Choose a range, then run the operation over it.
  void line_operation(LineOperation operation);
  // Choose a range; turn the square at its top-left about the diagonal.
  void rotate();
  // Choose a range and a size; resample the range to that size.
  void scale();
  // Choose a source range, then drag a box of its size to where it goes.
  // COPY goes on placing copies (each taken from the one before) until a
  // key other than Enter; OVERLAY and INLAY place one.
  void copy(CopyKind kind);

  // The two corners as a range of whole bytes, without counting a byte the
  // right-hand corner only reaches into: the copy selection's rule.
  static Range corner_box(const core::PagePoint& a, const core::PagePoint& b);

 private:
  SkewAngle skew_angle() const;
  core::LineProgress busy_progress();
  // The empty-range refusal every leaf shares: true when refused.
  bool refuse_if_empty(const Range& range);
  // The range chosen with the pointer, ready to work on: the busy
  // indicator reset, an empty range refused with the blop.
  std::optional<Range> chosen_range();
  void stamp(const Range& source, const Range& destination, CopyKind kind);

  core::PageStore& m_page;
  draw::Pointer& m_pointer;
  display::View& m_view;
  ui::Sound& m_sound;
  core::Progress& m_busy;
  const core::Breakpoints& m_breakpoints;
  const ui::SessionSettings& m_session;
};

}  // namespace veldra::imageops
