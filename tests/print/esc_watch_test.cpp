#include <gtest/gtest.h>

#include <random>
#include <string>

#include "../support/rig.h"
#include "../support/settings_rig.h"
#include "platform/printer_ports.h"
#include "print/leaves/print_leaves.h"

namespace veldra::print {
namespace {

// The watch checked before every byte, or handed whole pieces: both look
// at the keyboard before the same bytes, so Esc (and the other keys the
// look drops) stops a piece at the same byte either way.
TEST(EscWatchTest, PassingAPieceLooksWhereCheckingEveryByteLooks) {
  test_support::ScratchDir dir;
  std::mt19937 random(31);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test_support::Rig each_rig, piece_rig;
    platform::HostPorts each_ports(dir.path(), {}), piece_ports(dir.path(), {});
    EscWatch each(each_rig.keys, each_ports), piece(piece_rig.keys, piece_ports);
    for (int k = 0; k < 60; ++k) {
      // Now and then a key arrives between pieces: Esc, or one the look drops.
      if (random() % 6 == 0) {
        const std::uint16_t key = random() % 2 ? ui::keycodes::kEsc : ui::keycodes::kEnter;
        each_rig.keyboard.push(key, 0);
        piece_rig.keyboard.push(key, 0);
      }
      const std::size_t n = random() % 4 == 0 ? random() % 3 : 1 + random() % 700;
      std::size_t may = 0;
      while (may < n && each()) ++may;
      ASSERT_EQ(piece.pass(n), may) << "piece " << k << " of " << n << " bytes";
    }
  }
}

}  // namespace
}  // namespace veldra::print
