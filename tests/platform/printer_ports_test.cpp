// The host's printer ports: files and commands receive exactly the stream,
// a command that goes away or a file that cannot be written refuses the
// bytes that follow, a session ends cleanly and the next starts anew.

#include "platform/printer_ports.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../support/settings_rig.h"

namespace veldra::platform {
namespace {

using test_support::read_bytes;
using test_support::ScratchDir;
using Bytes = std::vector<std::uint8_t>;

Bytes noise(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// Sends the bytes one at a time, as the BIOS service takes them; false at
// the first byte refused.
bool put_all(HostPorts& ports, int port, const Bytes& bytes) {
  for (std::uint8_t b : bytes)
    if (!ports.put(port, b)) return false;
  return true;
}

TEST(HostPorts, TargetsAreFilesOrCommandsAndTheDefaultsLieInTheStartFolder) {
  const auto file = HostPorts::parse_target("out.prn");
  EXPECT_EQ(file.kind, PortTarget::Kind::File);
  EXPECT_EQ(file.where, "out.prn");
  const auto command = HostPorts::parse_target("|lp -o raw");
  EXPECT_EQ(command.kind, PortTarget::Kind::Command);
  EXPECT_EQ(command.where, "lp -o raw");

  const HostPorts ports("/start", {{"COM2", "|cat"}});
  EXPECT_EQ(ports.target(0).where, "/start/LPT1.PRN");
  EXPECT_EQ(ports.target(5).where, "/start/COM3.PRN");
  EXPECT_EQ(ports.target(4).kind, PortTarget::Kind::Command);
  EXPECT_EQ(HostPorts::port_number("com2"), 4);
  EXPECT_EQ(HostPorts::port_number("PRN"), -1);
}

TEST(HostPorts, FileAndCommandReceiveExactlyTheStream) {
  ScratchDir dir;
  // More than one buffer's worth, so the stream crosses several flushes.
  const Bytes stream = noise(3 * HostPorts::kBufferBytes + 1234, 7);
  HostPorts ports(dir.path(), {{"LPT2", "|cat > '" + (dir / "piped.prn").string() + "'"}});
  ASSERT_TRUE(put_all(ports, 0, stream));
  ASSERT_TRUE(put_all(ports, 1, stream));
  EXPECT_TRUE(ports.end_session(0));
  EXPECT_TRUE(ports.end_session(1));  // waits for the command
  EXPECT_EQ(read_bytes(dir / "LPT1.PRN"), stream);
  EXPECT_EQ(read_bytes(dir / "piped.prn"), stream);
}

TEST(HostPorts, AFileGoesOnAcrossSessionsAndStartsAfreshEachRun) {
  ScratchDir dir;
  {
    HostPorts ports(dir.path(), {});
    ASSERT_TRUE(ports.write(3, reinterpret_cast<const std::uint8_t*>("AB"), 2));
    ASSERT_TRUE(ports.end_session(3));
    ASSERT_TRUE(ports.write(3, reinterpret_cast<const std::uint8_t*>("CD"), 2));
  }  // the program ends: the rest goes out
  EXPECT_EQ(test_support::read_text(dir / "COM1.PRN"), "ABCD");
  {
    HostPorts ports(dir.path(), {});
    ASSERT_TRUE(ports.write(3, reinterpret_cast<const std::uint8_t*>("E"), 1));
  }
  EXPECT_EQ(test_support::read_text(dir / "COM1.PRN"), "E");
}

TEST(HostPorts, ACommandThatExitsEarlyRefusesTheRestUntilTheSessionEnds) {
  ScratchDir dir;
  HostPorts ports(dir.path(), {{"LPT1", "|head -c 10 > /dev/null"}});
  // The pipe holds 64 KB at most: well before 4 MB the command is gone and
  // a write meets a closed pipe (which must not end this program).
  const Bytes stream = noise(4 << 20, 3);
  EXPECT_FALSE(put_all(ports, 0, stream) && ports.flush(0));
  EXPECT_TRUE(ports.failed(0));
  EXPECT_FALSE(ports.put(0, 0x41));
  EXPECT_FALSE(ports.end_session(0));
  // A new session runs the command again.
  EXPECT_FALSE(ports.failed(0));
  EXPECT_TRUE(ports.put(0, 0x41));
  EXPECT_TRUE(ports.end_session(0));
}

TEST(HostPorts, AFileThatCannotBeWrittenRefusesBytes) {
  ScratchDir dir;
  HostPorts ports(dir.path(), {{"LPT3", (dir / "no-such-folder" / "x.prn").string()}});
  EXPECT_FALSE(ports.put(2, 0x0C));
  EXPECT_TRUE(ports.failed(2));
  EXPECT_FALSE(ports.end_session(2));
  // A full disk shows the same way.
  HostPorts full(dir.path(), {{"LPT1", "/dev/full"}});
  EXPECT_FALSE(put_all(full, 0, noise(HostPorts::kBufferBytes + 1, 1)));
}

TEST(HostPorts, SerialSetUpIsKeptPerPort) {
  ScratchDir dir;
  HostPorts ports(dir.path(), {});
  EXPECT_FALSE(ports.serial_parameters(1).has_value());
  ports.initialise_serial(1, 0xE3);
  EXPECT_EQ(ports.serial_parameters(1), 0xE3);
  EXPECT_FALSE(ports.serial_parameters(0).has_value());
  ports.initialise_serial(7, 0x00);  // no such port: nothing happens
}

}  // namespace
}  // namespace veldra::platform
