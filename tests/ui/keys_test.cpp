// The key routine: key classes, mouse buttons and movement as keys, held
// cursor keys, macros and the global keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/fixtures.h"
#include "../support/rig.h"
#include "core/resume.h"
#include "platform/headless/key_script.h"

namespace veldra {
namespace {

using test_support::pattern_byte;
using test_support::Rig;

// ClassCase pairs a key word with the class key_class_of must give it; the table groups words that
// share a high byte, such as 0x1C0D and 0x1C0A, which are both Enter.
struct ClassCase {
  std::uint16_t key;
  ui::KeyClass key_class;
};

// The class follows the high byte, so 0x4B00 and 0x4B34 are both Left. A zero high byte (0x0041,
// 0x007E) gives kNoScanCode. High bytes outside the known set (0x1E61, 0x5300, 0xFF00) fall to
// kOther.
TEST(KeyClasses, FollowTheScanCode) {
  const ClassCase cases[] = {
      {0x011B, ui::kEsc},      {0x1C0D, ui::kEnter},     {0x1C0A, ui::kEnter},     {0x4B00, ui::kLeft},
      {0x4B34, ui::kLeft},     {0x4D00, ui::kRight},     {0x4700, ui::kHome},      {0x4800, ui::kUp},
      {0x4F00, ui::kEnd},      {0x5000, ui::kDown},      {0x4900, ui::kPgUp},      {0x5100, ui::kPgDn},
      {0x352F, ui::kSlash},    {0x343E, ui::kDot},       {0x342E, ui::kDot},       {0x3B00, ui::kF1},
      {0x3C00, ui::kF2},       {0x3D00, ui::kF3},        {0x3E00, ui::kF4},        {0x3F00, ui::kF5},
      {0x4000, ui::kF6},       {0x4100, ui::kF7},        {0x4200, ui::kF8},        {0x4300, ui::kF9},
      {0x4400, ui::kF10},      {0x7700, ui::kCtrlHome},  {0x7500, ui::kCtrlEnd},   {0x7300, ui::kCtrlLeft},
      {0x7400, ui::kCtrlRight}, {0x8400, ui::kCtrlPgUp}, {0x7600, ui::kCtrlPgDn},  {0x0041, ui::kNoScanCode},
      {0x007E, ui::kNoScanCode}, {0x1E61, ui::kOther},   {0x5300, ui::kOther},     {0x5200, ui::kOther},
      {0x2F00, ui::kOther},    {0x3920, ui::kOther},     {0x0E08, ui::kOther},     {0x5400, ui::kOther},
      {0x8500, ui::kOther},    {0xFF00, ui::kOther},
  };
  // std::hex makes a failure print the key the way the table writes it.
  for (const ClassCase& c : cases)
    EXPECT_EQ(ui::key_class_of(c.key), c.key_class) << std::hex << "key " << c.key;
}

// ------------------------------------------------------------------- mouse

struct MotionCase {
  // These are motion counts as the host reports them; their signs pick the direction.
  int dx, dy;
  // This is the arrow key word that read must return for the motion.
  std::uint16_t key;
  // Expected speed mark in the shift byte: 0x03 for small motions, 0x04 for fast horizontal ones,
  // and 0 in between.
  std::uint8_t shift;
  // Expected repeat: 3 for fast vertical motion, otherwise 0.
  std::uint8_t repeat;
};

class MouseMotion : public ::testing::TestWithParam<MotionCase> {};

// Each case feeds one motion through the host script and checks that a single read classifies it,
// marked as coming from the mouse.
TEST_P(MouseMotion, BecomesAnArrowWithASpeedMark) {
  const MotionCase c = GetParam();
  Rig rig({.mode = 0x12});
  // Without this flag, read ignores the mouse entirely (see IsIgnoredWhenNotPresent).
  rig.keys.set_mouse_present(true);
  rig.host.mouse_move(c.dx, c.dy);
  const ui::KeyValue key = rig.keys.read();
  EXPECT_EQ(key.key, c.key);
  EXPECT_EQ(key.shift, c.shift);
  EXPECT_EQ(key.repeat, c.repeat);
  EXPECT_TRUE(key.from_mouse);
  EXPECT_FALSE(key.from_keyboard);
}

// Horizontal counts of 5 to 8 give shift 0x03, counts of 9 to 15 give no mark, and counts of 16 or
// more give 0x04. Vertical counts under 8 give 0x03, and counts of 16 or more give repeat 3
// instead of a shift mark. For mixed motion the larger axis wins, and a tie goes to horizontal. So
// {10,10} is Right with no mark, {-3,4} is Down with 0x03, and {4,-5} is Up with 0x03.
INSTANTIATE_TEST_SUITE_P(
    Counts, MouseMotion,
    ::testing::Values(MotionCase{5, 0, 0x4D00, 0x03, 0}, MotionCase{8, 0, 0x4D00, 0x03, 0},
                      MotionCase{9, 0, 0x4D00, 0x00, 0}, MotionCase{12, 0, 0x4D00, 0x00, 0},
                      MotionCase{15, 0, 0x4D00, 0x00, 0}, MotionCase{16, 0, 0x4D00, 0x04, 0},
                      MotionCase{20, 0, 0x4D00, 0x04, 0}, MotionCase{-5, 0, 0x4B00, 0x03, 0},
                      MotionCase{-20, 0, 0x4B00, 0x04, 0}, MotionCase{0, 7, 0x5000, 0x03, 0},
                      MotionCase{0, 8, 0x5000, 0x00, 0}, MotionCase{0, 15, 0x5000, 0x00, 0},
                      MotionCase{0, 16, 0x5000, 0x00, 3}, MotionCase{0, 20, 0x5000, 0x00, 3},
                      MotionCase{0, -3, 0x4800, 0x03, 0}, MotionCase{0, -20, 0x4800, 0x00, 3},
                      MotionCase{10, 10, 0x4D00, 0x00, 0}, MotionCase{-3, 4, 0x5000, 0x03, 0},
                      MotionCase{4, -5, 0x4800, 0x03, 0}));

// Buttons 0, 2 and 1 become Enter, Esc and Slash in the order pressed, and each read returns one
// of them with no shift or repeat.
TEST(Mouse, ButtonsAreEnterEscAndSlash) {
  Rig rig({.mode = 0x12});
  rig.keys.set_mouse_present(true);
  rig.host.mouse_button(0).mouse_button(2).mouse_button(1);
  const std::uint16_t expected[] = {0x1C0D, 0x011B, 0x352F};
  const ui::KeyClass classes[] = {ui::kEnter, ui::kEsc, ui::kSlash};
  for (int i = 0; i < 3; ++i) {
    const ui::KeyValue key = rig.keys.read();
    EXPECT_EQ(key.key, expected[i]);
    EXPECT_EQ(key.key_class, classes[i]);
    EXPECT_EQ(key.shift, 0);
    EXPECT_EQ(key.repeat, 0);
    EXPECT_TRUE(key.from_mouse);
  }
}

// The motion and press sit on the mouse unread. Read passes straight to the keyboard key, and
// poll_mouse reports nothing because the mouse was never marked present.
TEST(Mouse, IsIgnoredWhenNotPresent) {
  Rig rig({.mode = 0x12});
  rig.mouse.move(20, 0);
  rig.mouse.press(0);
  rig.keyboard.push(0x256B, 0);
  EXPECT_EQ(rig.keys.read().key, 0x256B);
  EXPECT_FALSE(rig.keys.poll_mouse().has_value());
}

// poll_mouse gives nullopt when nothing is pending and a classified key when motion is waiting. In
// neither case does the host record a wait.
TEST(Mouse, PollReturnsAtOnce) {
  Rig rig({.mode = 0x12});
  rig.keys.set_mouse_present(true);
  EXPECT_FALSE(rig.keys.poll_mouse().has_value());
  // A vertical count of -30 is well past 16, so it is classified as Up.
  rig.mouse.move(0, -30);
  const auto key = rig.keys.poll_mouse();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->key_class, ui::kUp);
  EXPECT_EQ(rig.host.waits(), 0);
}

// ------------------------------------------------------------- keyboard

TEST(Keyboard, HeldCursorKeysAreSwallowedIntoOneWithRepeatTwo) {
  // The host queues three identical Right presses. One read consumes all three, reports repeat 2
  // and leaves the buffer empty.
  Rig rig({.mode = 0x12});
  rig.host.key(0x4D00, 0, 3);
  const ui::KeyValue key = rig.keys.read();
  EXPECT_EQ(key.key, 0x4D00);
  EXPECT_EQ(key.key_class, ui::kRight);
  EXPECT_EQ(key.repeat, 2);
  EXPECT_TRUE(key.from_keyboard);
  EXPECT_EQ(rig.keyboard.pending(), 0u);
}

// Swallowing needs identical cursor keys. Right followed by Left reads as Right with repeat 1 and
// leaves Left pending, so a lone key has repeat 1.
TEST(Keyboard, OnlyIdenticalCursorPadKeysAreSwallowed) {
  Rig rig({.mode = 0x12});
  rig.keyboard.push(0x4D00, 0);
  rig.keyboard.push(0x4B00, 0);
  EXPECT_EQ(rig.keys.read().repeat, 1);
  EXPECT_EQ(rig.keyboard.pending(), 1u);
  // Clearing drops the pending Left, so the letter checks start on an empty buffer.
  rig.keyboard.clear();

  // Letters are not cursor keys: each arrives on its own.
  rig.host.key(0x1E61, 0, 3);
  // Three presses of 'a' come back as three separate reads, none of them merged.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.keys.read().repeat, 1);
}

TEST(Keyboard, ShiftStateComesWithTheKey) {
  Rig rig({.mode = 0x12});
  // The shift byte given with each key is kept on the KeyValue. 0x7300 held with Ctrl still
  // classifies as Ctrl-Left.
  rig.host.key(0x4D00, platform::kLeftShift).key(0x7300, platform::kCtrl);
  const ui::KeyValue shifted = rig.keys.read();
  EXPECT_TRUE(shifted.shifted());
  const ui::KeyValue ctrl = rig.keys.read();
  EXPECT_TRUE(ctrl.ctrl());
  EXPECT_EQ(ctrl.key_class, ui::kCtrlLeft);
}

// With an empty buffer, poll_keyboard returns nullopt rather than the macro's next character.
// After it returns a key, the macro is still playing.
TEST(Keyboard, PollDoesNotWaitAndDoesNotPlayMacros) {
  Rig rig({.mode = 0x12});
  rig.keys.play("abc");
  EXPECT_FALSE(rig.keys.poll_keyboard().has_value());
  rig.keyboard.push(0x011B, 0);
  // Esc from a poll is an ordinary key, even while a macro plays.
  const auto key = rig.keys.poll_keyboard();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->key_class, ui::kEsc);
  EXPECT_TRUE(rig.keys.macro_playing());
  // Zero waits means neither poll blocked.
  EXPECT_EQ(rig.host.waits(), 0);
}

// A pending break makes the next read throw core::CtrlBreak instead of returning a key.
TEST(Keyboard, CtrlBreakResumesFromTheKeyRead) {
  Rig rig({.mode = 0x12});
  rig.keyboard.request_break();
  EXPECT_THROW(rig.keys.read(), core::CtrlBreak);
}

// ---------------------------------------------------------------- macros

std::vector<std::uint16_t> read_keys(Rig& rig, int n) {
  std::vector<std::uint16_t> keys;
  for (int i = 0; i < n; ++i) keys.push_back(rig.keys.read().key);
  return keys;
}

// '~' maps to Enter, '!' to End, '@' to Home, '^' to Esc and '/' to Slash. '+' and '-' become Up
// and Down, and '(' and ')' become Left and Right, each keeping its own character in the low byte.
// Other characters, even 'F', keep only their character with a zero high byte and classify as
// kNoScanCode. Every macro key has shift 0 and repeat 0.
TEST(Macros, CharactersStandForKeys) {
  Rig rig({.mode = 0x12});
  rig.keys.play("~!@^/+-()Fz7");
  const std::vector<std::uint16_t> expected = {0x1C0D, 0x4F00, 0x4700, 0x011B, 0x352F, 0x482B,
                                               0x502D, 0x4B28, 0x4D29, 0x0046, 0x007A, 0x0037};
  // All twelve keys are read before checking, so a macro that runs short fails as a thrown
  // ScriptEnded.
  std::vector<ui::KeyValue> got;
  for (std::size_t i = 0; i < expected.size(); ++i) got.push_back(rig.keys.read());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(got[i].key, expected[i]) << "character " << i;
    EXPECT_EQ(got[i].shift, 0);
    EXPECT_EQ(got[i].repeat, 0);
  }
  EXPECT_EQ(got[0].key_class, ui::kEnter);
  EXPECT_EQ(got[5].key_class, ui::kUp);
  EXPECT_EQ(got[9].key_class, ui::kNoScanCode);
  EXPECT_EQ(got[10].key_class, ui::kNoScanCode);
  // The macro is used up: the next read waits for the keyboard.
  EXPECT_THROW(rig.keys.read(), platform::ScriptEnded);
  EXPECT_FALSE(rig.keys.macro_playing());
}

TEST(Macros, AKeyPlayedAsMacroIsMarkedAsNotTypedAfterAnIdleMouse) {
  Rig rig({.mode = 0x12});
  // Whether a macro key counts as typed depends on the mouse state when it is read. The first ')'
  // is marked from_keyboard; once the mouse is present, the second is not.
  rig.keys.play("))");
  EXPECT_TRUE(rig.keys.read().from_keyboard) << "no mouse report came in between";
  rig.keys.set_mouse_present(true);
  EXPECT_FALSE(rig.keys.read().from_keyboard);
}

// set_command_line starts playing at once. '*' restarts the command line, so "AB*" repeats without
// end and seven reads give ABABABA.
TEST(Macros, StarStartsTheCommandLineAgain) {
  Rig rig({.mode = 0x12});
  rig.keys.set_command_line("AB*");
  EXPECT_TRUE(rig.keys.macro_playing());
  EXPECT_EQ(read_keys(rig, 7), (std::vector<std::uint16_t>{'A', 'B', 'A', 'B', 'A', 'B', 'A'}));

  rig.keys.set_command_line("Q");
  // '*' inside a played macro jumps to the command line. "x*y" therefore gives x, then Q, and the
  // y is never reached.
  rig.keys.play("x*y");
  EXPECT_EQ(read_keys(rig, 2), (std::vector<std::uint16_t>{'x', 'Q'}));
  EXPECT_THROW(rig.keys.read(), platform::ScriptEnded);
}

// An empty command line starts no macro, and a longer one is kept only up to 127 characters.
TEST(Macros, AnEmptyCommandLinePlaysNothing) {
  Rig rig({.mode = 0x12});
  rig.keys.set_command_line("");
  EXPECT_FALSE(rig.keys.macro_playing());
  const std::string long_tail(200, 'a');
  rig.keys.set_command_line(long_tail);
  EXPECT_EQ(rig.keys.command_line().size(), 127u);
}

// Unlike a poll, a read that finds a typed Esc while a macro plays throws AbortToView and stops
// the macro.
TEST(Macros, EscTypedWhileAMacroPlaysAbortsToView) {
  Rig rig({.mode = 0x12});
  rig.keys.play("abc");
  EXPECT_EQ(rig.keys.read().key, 'a');
  rig.keyboard.push(0x011B, 0);
  EXPECT_THROW(rig.keys.read(), core::AbortToView);
  EXPECT_FALSE(rig.keys.macro_playing());
}

// '?' pauses until a key with a character arrives. The arrow does not end the wait and the 'k'
// does; both are consumed, so the next key is the macro's 'b' and the host script is used up.
TEST(Macros, QuestionMarkWaitsForATypedCharacterAndSwallowsIt) {
  Rig rig({.mode = 0x12});
  rig.keys.play("?b");
  rig.host.key(0x4800).type("k");  // an arrow has no character: still waiting
  EXPECT_EQ(rig.keys.read().key, 'b');
  EXPECT_EQ(rig.keyboard.pending(), 0u);
  EXPECT_TRUE(rig.host.script_done());
}

TEST(Macros, EscDuringAQuestionMarkWaitAbortsToView) {
  Rig rig({.mode = 0x12});
  rig.keys.play("?b");
  rig.host.key(0x011B);
  EXPECT_THROW(rig.keys.read(), core::AbortToView);
  EXPECT_FALSE(rig.keys.macro_playing());
}

// '$' pauses. With no typed key the macro goes on to 'c', but an Esc found at the pause aborts to
// view.
TEST(Macros, DollarPausesThenGoesOn) {
  Rig rig({.mode = 0x12});
  rig.keys.play("$c");
  EXPECT_EQ(rig.keys.read().key, 'c');

  rig.keys.play("$c");
  rig.keyboard.push(0x011B, 0);
  EXPECT_THROW(rig.keys.read(), core::AbortToView);
}

// Alt-digit keys start the configured slot of that digit, with Alt-0 as slot 10. The Alt key is
// swallowed and read returns the slot's first character.
TEST(Macros, AltDigitStartsItsSlot) {
  Rig rig({.mode = 0x12});
  rig.config.set_macro(3, "hi");
  rig.config.set_macro(10, "Z");
  rig.host.key(0x7A00);  // Alt-3
  EXPECT_EQ(read_keys(rig, 2), (std::vector<std::uint16_t>{'h', 'i'}));
  rig.host.key(0x8100);  // Alt-0 is slot 10
  EXPECT_EQ(rig.keys.read().key, 'Z');

  // A slot started while another macro plays replaces it.
  rig.keys.play("abc");
  EXPECT_EQ(rig.keys.read().key, 'a');
  // Starting slot 3 mid-macro drops the remaining "bc", so after "hi" nothing is left and the
  // script ends.
  rig.keyboard.push(0x7A00, platform::kAlt);
  EXPECT_EQ(read_keys(rig, 2), (std::vector<std::uint16_t>{'h', 'i'}));
  EXPECT_THROW(rig.keys.read(), platform::ScriptEnded);
}

// Alt-5 and Alt-0 name empty slots, so read passes over both and returns the typed key with no
// macro started.
TEST(Macros, AnEmptySlotIsIgnored) {
  Rig rig({.mode = 0x12});
  rig.host.key(0x7C00).key(0x8100).type("q");  // Alt-5, Alt-0
  const ui::KeyValue key = rig.keys.read();
  EXPECT_EQ(key.key, 0x1071);
  EXPECT_FALSE(rig.keys.macro_playing());
}

// Slots live in the record at kMacros and are 73 bytes apart: 72 characters plus a zero byte. Slot
// n starts at kMacros + (n-1)*73, so slot 10 starts at 657. Longer text is cut to 72 characters.
TEST(Macros, SlotsComeFromTheConfigurationRecordAtMost72Characters) {
  core::ConfigRecord config;
  config.set_macro(1, std::string(100, 'm'));
  EXPECT_EQ(config.macro(1), std::string(72, 'm'));
  EXPECT_EQ(config.byte(core::ConfigRecord::kMacros + 72), 0);
  EXPECT_EQ(config.macro(2), "");
  config.set_macro(10, "last");
  EXPECT_EQ(config.byte(core::ConfigRecord::kMacros + 9 * 73), 'l');
}

// ------------------------------------------------------------ global keys

TEST(GlobalKeys, AltVDoublesTheReductionThenWrapsToOne) {
  // Alt-V doubles the reduction from 1 to 2 to 4, swallowing each press with one refresh. The
  // press that wraps back to 1 is returned to the caller as kOther with no refresh.
  Rig rig({.mode = 0x12});
  std::uint64_t refreshes = rig.view.refresh_count();
  // Each then callback runs once the script has got past the key queued before it, so it sees the
  // state between swallowed keys.
  rig.host.key(0x2F00).then([&] {
    EXPECT_EQ(rig.view.reduction(), 2);
    EXPECT_EQ(rig.view.refresh_count(), refreshes + 1);
  });
  rig.host.key(0x2F00).then([&] {
    EXPECT_EQ(rig.view.reduction(), 4);
    EXPECT_EQ(rig.view.refresh_count(), refreshes + 2);
    // The count is reset so the final check compares against the count after the second press.
    refreshes = rig.view.refresh_count();
  });
  rig.host.key(0x2F00);
  const ui::KeyValue key = rig.keys.read();
  EXPECT_EQ(key.key, 0x2F00);
  EXPECT_EQ(key.key_class, ui::kOther);
  EXPECT_EQ(rig.view.reduction(), 1);
  EXPECT_EQ(rig.view.refresh_count(), refreshes) << "the last step is left to the caller to refresh";
}

// Alt-B from 1 wraps to 4, and that press is returned with no refresh. The next two presses halve
// 4 to 2 to 1, each swallowed with a refresh, so read returns the typed k.
TEST(GlobalKeys, AltBHalvesTheReductionAndWrapsToFour) {
  Rig rig({.mode = 0x12});
  const std::uint64_t refreshes = rig.view.refresh_count();
  rig.host.key(0x3000);
  const ui::KeyValue key = rig.keys.read();
  EXPECT_EQ(key.key, 0x3000);
  EXPECT_EQ(key.key_class, ui::kOther);
  EXPECT_EQ(rig.view.reduction(), 4);
  EXPECT_EQ(rig.view.refresh_count(), refreshes);

  rig.host.key(0x3000).key(0x3000).type("k");
  EXPECT_EQ(rig.keys.read().key, 0x256B);
  EXPECT_EQ(rig.view.reduction(), 1);
  EXPECT_EQ(rig.view.refresh_count(), refreshes + 2);
}

// A first Alt-G draws the grid and a second Alt-G restores the exact picture. Alt-F turns on fat
// bits. All three are swallowed, so read returns the typed k.
TEST(GlobalKeys, AltGDrawsTheGridAndAltFTogglesFatBits) {
  Rig rig({.mode = 0x12});
  rig.fill_page(pattern_byte);
  rig.view.refresh();
  const std::vector<std::uint8_t> picture = rig.screen_bytes();

  rig.host.key(0x2200).then([&] {
    // Exactly the grid: bit 0 of every second byte flipped on every line.
    EXPECT_EQ(rig.screen_byte(0, 1), picture[1] ^ 0x01);
    EXPECT_EQ(rig.screen_byte(0, 0), picture[0]);
    EXPECT_EQ(rig.screen_byte(15, 0), picture[15 * 80] ^ 0xFF);
  });
  rig.host.key(0x2200).then([&] { EXPECT_EQ(rig.screen_bytes(), picture); });
  rig.host.key(0x2100).type("k");
  EXPECT_EQ(rig.keys.read().key, 0x256B);
  EXPECT_TRUE(rig.view.fat_bits());
  // With fat bits on, the first screen byte becomes all ones or all zeros, following bit 7 of the
  // page's first byte.
  EXPECT_EQ(rig.screen_byte(0, 0), (pattern_byte(0, 0) & 0x80) ? 0xFF : 0x00);
}

// poll_keyboard handles the global keys as well. The Alt-V is consumed, the poll returns nothing,
// and the reduction still doubles to 2.
TEST(GlobalKeys, AreHandledByThePollsToo) {
  Rig rig({.mode = 0x12});
  rig.keyboard.push(0x2F00, platform::kAlt);
  EXPECT_FALSE(rig.keys.poll_keyboard().has_value());
  EXPECT_EQ(rig.view.reduction(), 2);
}

// ---------------------------------------------------------- key scripts

TEST(KeyScript, NamesTextRepeatsAndMouse) {
  // Quoted text gives one event per character, "<Name*N>" sets a count, and '#' comments run to
  // the end of the line. Mouse names give move and button events, and Ctrl-Break gives a Break
  // event, for ten events in all.
  std::vector<platform::ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(platform::parse_key_script("\"Ab\" <Right*3> <Ctrl-PgDn> <Alt-1> # comment\n"
                                         "<MouseMove 5 -3> <MouseRight> <Shift-Tab> <F10> <Ctrl-Break>",
                                         events, error))
      << error;
  ASSERT_EQ(events.size(), 10u);
  EXPECT_EQ(events[0].key, 0x1E41);
  EXPECT_EQ(events[1].key, 0x3062);
  EXPECT_EQ(events[2].key, 0x4D00);
  EXPECT_EQ(events[2].count, 3);
  EXPECT_EQ(events[3].key, 0x7600);
  EXPECT_EQ(events[4].key, 0x7800);
  EXPECT_EQ(events[5].kind, platform::ScriptEvent::Kind::MouseMove);
  EXPECT_EQ(events[5].dy, -3);
  EXPECT_EQ(events[6].button, 1);
  EXPECT_EQ(events[7].key, 0x0F00);
  EXPECT_EQ(events[8].key, 0x4400);
  EXPECT_EQ(events[9].kind, platform::ScriptEvent::Kind::Break);

  EXPECT_FALSE(platform::parse_key_script("<Nonsense>", events, error));
  EXPECT_NE(error.find("line 1"), std::string::npos);
  EXPECT_FALSE(platform::parse_key_script("\n\"open", events, error));
  EXPECT_NE(error.find("line 2"), std::string::npos);
}

// Function keys are F1 to F12, written with one or two digits; longer
// numbers (the fuzzer's <Shift-F3444444444>) are unknown keys, not a number
// too large to convert.
TEST(KeyScript, FunctionKeyNumbersOutOfRangeAreUnknownKeys) {
  std::vector<platform::ScriptEvent> events;
  std::string error;
  // Each token fails as an unknown key: the number is zero, 13 or more, has trailing text, or is
  // more than two digits long.
  for (const char* token : {"<F0>", "<F13>", "<F1x>", "<F012>", "<Shift-F3444444444>", "<F99999999999999999999>"}) {
    SCOPED_TRACE(token);
    EXPECT_FALSE(platform::parse_key_script(token, events, error));
    EXPECT_NE(error.find("unknown key"), std::string::npos) << error;
  }
  // A leading zero within two digits is accepted, so F01 is F1. Names are matched regardless of
  // case.
  ASSERT_TRUE(platform::parse_key_script("<F01> <f12>", events, error)) << error;
  EXPECT_EQ(events.at(0).key, 0x3B00);
  EXPECT_EQ(events.at(1).key, 0x8600);

  const auto bytes = test::read_fixture("keys/function_key_number_too_long.txt");
  EXPECT_FALSE(platform::parse_key_script(std::string(bytes.begin(), bytes.end()), events, error));
  EXPECT_NE(error.find("line 1"), std::string::npos) << error;
}

}  // namespace
}  // namespace veldra
