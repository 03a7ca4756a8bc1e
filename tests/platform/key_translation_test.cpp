// The PC keyboard's rules that the window and the web page share: what a
// key press types with the shift keys and lock states of the moment.

#include "platform/key_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"

namespace veldra::platform {
namespace {

// These helpers fill the PcKey fields in the order kind, name, keypad index, character; -1 marks
// "no keypad index", and only keypad() sets one, through keypad_index.
PcKey named(const char* name) { return {PcKey::Kind::Named, name, -1, 0}; }
PcKey character(char c) { return {PcKey::Kind::Character, nullptr, -1, c}; }
PcKey keypad(char digit) { return {PcKey::Kind::Keypad, nullptr, keypad_index(digit), 0}; }
PcKey keypad_operator(char c) { return {PcKey::Kind::KeypadOperator, nullptr, -1, c}; }
PcKey pause_key() { return {PcKey::Kind::Pause, nullptr, -1, 0}; }

// One table row: a key pressed with the given shift flags and lock states, the BIOS keys it should
// type, and whether it should raise Ctrl-Break. As the rows use it, the first lock value is Caps
// Lock and the second is Num Lock.
struct PressCase {
  const char* what;
  PcKey key;
  std::uint8_t flags;
  LockState locks;
  std::vector<std::uint16_t> typed;  // BIOS keys, scan code high, character low
  bool ctrl_break = false;
};

class KeyPress : public ::testing::TestWithParam<PressCase> {};

// Each case gets a fresh translator, so no Alt code or other state carries over between rows. The
// last argument false marks a first press, not a held-down repeat.
TEST_P(KeyPress, TypesWhatThePcKeyboardTypes) {
  const PressCase& c = GetParam();
  PcKeyTranslator translator;
  const KeyOutcome outcome = translator.key_down(c.key, c.flags, c.locks, false);
  std::vector<std::uint16_t> typed;
  for (const BiosKey& k : outcome.keys) {
    typed.push_back(k.key);
    EXPECT_EQ(k.shift, c.flags) << "a key carries the shift keys held when it was pressed";
  }
  EXPECT_EQ(typed, c.typed);
  EXPECT_EQ(outcome.ctrl_break, c.ctrl_break);
  EXPECT_TRUE(outcome.taken) << "every PC key is the program's, not the browser's";
}

// Each expected value packs the scan code in the high byte and the character in the low byte. For
// example, letter is 0x1E61: scan 0x1E with 'a' (0x61). AltLetter is 0x2200: scan 0x22 with
// character 0. The name lambda turns `what` into the test name, so every `what` must be unique and
// a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPress,
    ::testing::Values(
        PressCase{"letter", character('a'), 0, {}, {0x1E61}},
        PressCase{"ShiftLetter", character('a'), kLeftShift, {}, {0x1E41}},
        PressCase{"CapsLetter", character('a'), 0, {true, false}, {0x1E41}},
        PressCase{"ShiftCapsLetter", character('a'), kRightShift, {true, false}, {0x1E61}},
        PressCase{"CtrlLetter", character('a'), kCtrl, {}, {0x1E01}},
        PressCase{"AltLetter", character('g'), kAlt, {}, {0x2200}},
        PressCase{"ShiftDigit", character('1'), kLeftShift, {}, {0x0221}},
        PressCase{"CtrlTwo", character('2'), kCtrl, {}, {0x0300}},
        PressCase{"CtrlBracket", character('['), kCtrl, {}, {0x1A1B}},
        PressCase{"CtrlSemicolonTypesNothing", character(';'), kCtrl, {}, {}},
        PressCase{"Enter", named("Enter"), 0, {}, {0x1C0D}},
        PressCase{"CtrlEnter", named("Enter"), kCtrl, {}, {0x1C0A}},
        PressCase{"F1", named("F1"), 0, {}, {0x3B00}},
        PressCase{"ShiftF1", named("F1"), kLeftShift, {}, {0x5400}},
        PressCase{"AltF3", named("F3"), kAlt, {}, {0x6A00}},
        PressCase{"F12", named("F12"), 0, {}, {0x8600}},
        PressCase{"CtrlF12IsBreak", named("F12"), kCtrl, {}, {}, true},
        PressCase{"CtrlPauseIsBreak", pause_key(), kCtrl, {}, {}, true},
        PressCase{"PauseAloneTypesNothing", pause_key(), 0, {}, {}},
        PressCase{"KeypadWithNumLock", keypad('7'), 0, {false, true}, {0x4737}},
        PressCase{"KeypadWithoutNumLock", keypad('7'), 0, {}, {0x4700}},
        PressCase{"ShiftTurnsNumLockAround", keypad('7'), kLeftShift, {false, true}, {0x4700}},
        PressCase{"KeypadMiddleWithoutNumLock", keypad('5'), 0, {}, {}},
        PressCase{"CtrlKeypadLeft", keypad('4'), kCtrl, {}, {0x7300}},
        PressCase{"KeypadPlus", keypad_operator('+'), 0, {}, {0x4E2B}},
        PressCase{"KeypadSlash", keypad_operator('/'), 0, {}, {0x352F}}),
    [](const ::testing::TestParamInfo<PressCase>& param) { return std::string(param.param.what); });

// Alt and the digits 1, 3, 0 type nothing while Alt is held. Releasing Alt, with flags now 0,
// types the collected number 130 (0x82) with scan code 0.
TEST(KeyPressAltCode, DigitsOnTheKeypadTypeTheirCodeWhenAltIsLetGo) {
  PcKeyTranslator translator;
  const PcKey alt{PcKey::Kind::Alt, nullptr, -1, 0};
  EXPECT_TRUE(translator.key_down(alt, kAlt, {}, false).keys.empty());
  for (char digit : std::string("130")) EXPECT_TRUE(translator.key_down(keypad(digit), kAlt, {}, false).keys.empty());
  // Alt held down repeats; the code typed so far stays.
  EXPECT_TRUE(translator.key_down(alt, kAlt, {}, true).keys.empty());
  // key_up on Alt is the only point where the collected code comes out.
  const KeyOutcome up = translator.key_up(alt, 0);
  ASSERT_EQ(up.keys.size(), 1u);
  EXPECT_EQ(up.keys[0].key, 0x0082) << "code 130 (e acute in code page 437), scan code 0";
  // After it is typed, the code is cleared, so a second release has nothing to send.
  EXPECT_TRUE(translator.key_up(alt, 0).keys.empty()) << "the code is typed once";
}

// forget_alt_code drops the digits 6 and 5 gathered so far. Releasing Alt afterwards then types
// nothing.
TEST(KeyPressAltCode, IsForgottenWhenTheKeysGoElsewhere) {
  PcKeyTranslator translator;
  const PcKey alt{PcKey::Kind::Alt, nullptr, -1, 0};
  translator.key_down(alt, kAlt, {}, false);
  translator.key_down(keypad('6'), kAlt, {}, false);
  translator.key_down(keypad('5'), kAlt, {}, false);
  translator.forget_alt_code();
  EXPECT_TRUE(translator.key_up(alt, 0).keys.empty());
}

// 321 does not fit in a byte. Only 321 & 0xFF = 65 (0x41) is typed, with scan code 0.
TEST(KeyPressAltCode, OnlyTheLowByteOfALargeCodeIsTyped) {
  PcKeyTranslator translator;
  const PcKey alt{PcKey::Kind::Alt, nullptr, -1, 0};
  translator.key_down(alt, kAlt, {}, false);
  for (char digit : std::string("321")) translator.key_down(keypad(digit), kAlt, {}, false);
  const KeyOutcome up = translator.key_up(alt, 0);
  ASSERT_EQ(up.keys.size(), 1u);
  EXPECT_EQ(up.keys[0].key, 321 & 0xFF);
}

// A default-constructed PcKey is no PC key at all. With taken false, the press is left for the
// back end to handle.
TEST(KeyPressNone, AKeyThePcDoesNotHaveIsLeftToTheBackEnd) {
  PcKeyTranslator translator;
  const KeyOutcome outcome = translator.key_down(PcKey{}, 0, {}, false);
  EXPECT_TRUE(outcome.keys.empty());
  EXPECT_FALSE(outcome.taken);
}

}  // namespace
}  // namespace veldra::platform
