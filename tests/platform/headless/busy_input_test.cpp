// <Busy N> in a key script: the next input is typed at the program's N-th
// look at the keyboard during long work, or at once when the program waits
// for a key before that.

#include <gtest/gtest.h>

#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#include "platform/input.h"

namespace veldra::platform {
namespace {

TEST(BusyInput, TheKeyAfterBusyArrivesAtTheNthLook) {
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(parse_key_script("\"A\" <Busy 3> <Esc> \"B\"", events, error)) << error;
  Keyboard keyboard;
  Mouse mouse;
  HeadlessHost host(keyboard, mouse, events);
  host.wait_for_input();
  ASSERT_TRUE(keyboard.has_key());
  EXPECT_EQ(keyboard.read() & 0xFF, 'A');
  host.pump();
  host.pump();
  EXPECT_FALSE(keyboard.has_key()) << "two looks are not yet three";
  host.pump();
  ASSERT_TRUE(keyboard.has_key());
  EXPECT_EQ(keyboard.read(), 0x011B);
  host.pump();  // an ordinary key waits for the program to wait
  EXPECT_FALSE(keyboard.has_key());
  host.wait_for_input();
  EXPECT_EQ(keyboard.read() & 0xFF, 'B');
  EXPECT_THROW(host.wait_for_input(), ScriptEnded);
}

TEST(BusyInput, WaitingBeforeTheLooksTypesTheKeyAtOnce) {
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(parse_key_script("<Busy 1000> <Enter>", events, error)) << error;
  Keyboard keyboard;
  Mouse mouse;
  HeadlessHost host(keyboard, mouse, events);
  host.wait_for_input();
  EXPECT_EQ(keyboard.read(), 0x1C0D);
}

TEST(BusyInput, ACountIsRequired) {
  std::vector<ScriptEvent> events;
  std::string error;
  EXPECT_FALSE(parse_key_script("<Busy>", events, error));
  EXPECT_FALSE(parse_key_script("<Busy 0>", events, error));
}

}  // namespace
}  // namespace veldra::platform
