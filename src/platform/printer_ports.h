#pragma once
// The printer and serial ports of the emulated PC. Each of LPT1..LPT3 and
// COM1..COM3 sends its bytes to a host file (LPT1.PRN ... in the start
// folder unless told otherwise) or into the standard input of a command run
// through /bin/sh, so that a print job can go straight to a real printer
// (`lp -o raw`).
//
// The bytes are collected in a buffer and go out when it fills, when the
// job ends, and when the program looks at the keyboard after a while: what
// reaches the file or the command is exactly the stream, in order. A port
// whose command has gone away, or whose file cannot be written, refuses
// every further byte until its session ends; the BIOS services above it
// then report the time-out the printer would.
//
// A command runs for one printing session (from the first byte until the
// session ends, for example when the print menu is left), so each session
// is one job for a spooler. A file is created at its first byte in a run
// and written on until the program ends.

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veldra::platform {

// Where a port sends its bytes.
struct PortTarget {
  enum class Kind { File, Command };
  Kind kind = Kind::File;
  std::string where;  // the host path, or the shell command
};

class HostPorts {
 public:
  static constexpr int kPorts = 6;  // 0..2 LPT1..LPT3, 3..5 COM1..COM3
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  // A buffer that has held bytes for this long goes out at the next look.
  static constexpr std::chrono::milliseconds kFlushInterval{200};
  // A command that takes no bytes for this long counts as a printer that
  // timed out.
  static constexpr std::chrono::seconds kStallLimit{30};

  // "LPT1" ... "COM3" for port 0..5.
  static const char* port_name(int port);
  // The port of a name (case ignored), or -1.
  static int port_number(std::string_view name);
  // "PATH" is a file (as the command line names it), "|command" a command.
  static PortTarget parse_target(const std::string& value);

  // `targets` by port name ("LPT1" -> "out.prn" or "|lp -o raw"); ports not
  // named write to NAME.PRN in `start_folder`; a file named on the command
  // line is found as the command line names it.
  HostPorts(const std::filesystem::path& start_folder, const std::map<std::string, std::string>& targets);
  ~HostPorts();
  HostPorts(const HostPorts&) = delete;
  HostPorts& operator=(const HostPorts&) = delete;

  const PortTarget& target(int port) const { return m_ports[valid(port)].target; }

  // One byte for the port: false when the port cannot take it.
  bool put(int port, std::uint8_t byte) {
    Port& p = m_ports[valid(port)];
    if (p.failed) return false;
    if (p.buffer.size() < kBufferBytes && p.fd >= 0) {
      if (p.buffer.empty()) p.first_byte = std::chrono::steady_clock::now();
      p.buffer.push_back(byte);
      return true;
    }
    return put_slow(p, &byte, 1);
  }
  bool write(int port, const std::uint8_t* data, std::size_t n);
  // Sends what the buffer holds: false when the bytes could not be delivered.
  bool flush(int port);
  // Sends the buffers that have waited longer than the flush interval.
  void flush_if_due();
  // Ends the port's session: its bytes go out and a command gets the end of
  // its input and is waited for. False when something could not be
  // delivered (or the command failed to start). The next byte starts anew.
  bool end_session(int port);
  // Whether the port has refused bytes since its session began.
  bool failed(int port) const { return m_ports[valid(port)].failed; }

  // The serial line set-up (BIOS serial initialisation): the parameter
  // byte is kept for the port; a file or a command has no line to set.
  void initialise_serial(int serial_port, std::uint8_t parameters);
  std::optional<std::uint8_t> serial_parameters(int serial_port) const;

 private:
  struct Port {
    PortTarget target;
    int fd = -1;
    pid_t child = -1;
    bool failed = false;
    bool file_created = false;  // a file port is truncated once a run
    std::vector<std::uint8_t> buffer;
    std::chrono::steady_clock::time_point first_byte{};
    std::optional<std::uint8_t> serial_parameters;
  };
  static int valid(int port) { return port >= 0 && port < kPorts ? port : 0; }
  bool open(Port& p);
  bool put_slow(Port& p, const std::uint8_t* data, std::size_t n);
  bool send(Port& p, const std::uint8_t* data, std::size_t n);
  bool flush(Port& p);
  bool close(Port& p);

  std::array<Port, kPorts> m_ports;
};

}  // namespace veldra::platform
