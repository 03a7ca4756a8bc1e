#pragma once
// The points to which any piece of work can be abandoned. Each is thrown
// from whatever depth decides to give up and caught where the point was
// recorded; nothing in between cleans up.

namespace veldra::core {

// Refresh the screen and enter VIEW mode.
struct AbortToView {};
// Show the root menu with its first item highlighted.
struct EnterRootMenu {};
// Return from the menu level on the screen to the one above, as Esc does.
struct LeaveMenuLevel {};
// Give up the running leaf and show its menu level again.
struct AbandonLeaf {};
// Ctrl-Break: blop, then the root menu.
struct CtrlBreak {};
// The window's close button: reaches the top like Ctrl-Break (whatever
// catches a break catches this too), then the QUIT menu asks.
struct CloseRequest : CtrlBreak {};
// QUIT/YES: leave the program normally.
struct ProgramExit {};

}  // namespace veldra::core
