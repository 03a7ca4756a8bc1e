#pragma once
// The points to which any piece of work can be abandoned. Each is thrown
// from whatever depth decides to give up and caught where the point was
// recorded; nothing in between cleans up.

namespace veldra::core {

// What every resume point is. Catching it is only for the outermost level,
// which reports one that escaped every point that should have caught it.
// It is not a std::exception on purpose: code that catches errors must not
// swallow a jump to a resume point.
struct ResumePoint {};

// Refresh the screen and enter VIEW mode.
struct AbortToView : ResumePoint {};
// Show the root menu with its first item highlighted.
struct EnterRootMenu : ResumePoint {};
// Return from the menu level on the screen to the one above, as Esc does.
struct LeaveMenuLevel : ResumePoint {};
// Give up the running leaf and show its menu level again.
struct AbandonLeaf : ResumePoint {};
// Ctrl-Break: blop, then the root menu.
struct CtrlBreak : ResumePoint {};
// The window's close button: reaches the top like Ctrl-Break (whatever
// catches a break catches this too), then the QUIT menu asks.
struct CloseRequest : CtrlBreak {};
// QUIT/YES: leave the program normally.
struct ProgramExit : ResumePoint {};

}  // namespace veldra::core
