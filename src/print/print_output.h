#pragma once
// Where printer bytes go. Every byte the print menu's leaves emit passes
// through a PrintOutput, in order and unchanged: a printer port, a print
// file and a memory buffer receive exactly the same stream.
//
// Before each byte the sender calls poll(), the keyboard check of the byte
// output (Esc ends the job in a print abort, other keys are discarded). A
// false from poll() or from put() ends the job: the bytes before it stay
// sent, nothing after it is sent.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <vector>

namespace veldra::print {

class PrintOutput {
 public:
  virtual ~PrintOutput() = default;
  // Sends n bytes in order. False when they could not all be delivered (a
  // port that keeps failing, a write that failed).
  virtual bool put(const std::uint8_t* data, std::size_t n) = 0;
  // The keyboard check made before each byte: false asks for a print abort.
  virtual bool poll() { return true; }
  // The checks before the next n bytes, as n calls of poll() make them: how
  // many of the bytes may go before a check asks for a print abort (n when
  // none does). An output whose check looks only now and then answers
  // without making every call.
  virtual std::size_t poll_bytes(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!poll()) return i;
    }
    return n;
  }
  // False for an output with no keyboard behind it (memory, a plain file):
  // poll() is then not called at all.
  virtual bool polls_keyboard() const { return true; }
  // The busy indicator's step.
  virtual void step() {}
};

// How a print job or a print menu action ended.
enum class PrintStatus {
  Done,          // everything was sent
  InvalidRange,  // width or height of 0 or less: nothing was sent
  Aborted,       // Esc, a port that kept failing or a failed write: print abort
};

// Sends byte sequences through an output with the keyboard check before
// every byte (when the output has a keyboard to check). Bytes go to put() in pieces of at most kPiece bytes, so an Esc
// is seen before the next piece leaves even on a slow port.
class Sender {
 public:
  static constexpr std::size_t kPiece = 512;

  explicit Sender(PrintOutput& out) : m_out(out), m_polls(out.polls_keyboard()) {}
  bool send(const std::uint8_t* data, std::size_t n);
  bool send(std::span<const std::uint8_t> bytes) { return send(bytes.data(), bytes.size()); }
  std::uint64_t bytes_sent() const { return m_sent; }

 private:
  PrintOutput& m_out;
  bool m_polls;
  std::uint64_t m_sent = 0;
};

// Collects the stream in memory.
class MemoryOutput final : public PrintOutput {
 public:
  bool put(const std::uint8_t* data, std::size_t n) override {
    m_bytes.insert(m_bytes.end(), data, data + n);
    return true;
  }
  bool polls_keyboard() const override { return false; }
  const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
  void clear() { m_bytes.clear(); }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// Writes the stream into an open stdio file; a short write ends the job.
class StdioOutput final : public PrintOutput {
 public:
  explicit StdioOutput(std::FILE* file) : m_file(file) {}
  bool put(const std::uint8_t* data, std::size_t n) override {
    return std::fwrite(data, 1, n, m_file) == n;
  }
  bool polls_keyboard() const override { return false; }

 private:
  std::FILE* m_file;
};

// The BIOS services behind the printer and serial ports.
class PrinterPorts {
 public:
  virtual ~PrinterPorts() = default;
  // Interrupt 0x17 function 0: print one character on printer 0..2; the
  // returned status byte.
  virtual std::uint8_t print_character(int printer, std::uint8_t byte) = 0;
  // Interrupt 0x14 function 1: send one character on serial port 0..2; the
  // returned line status (bit 7 is time-out).
  virtual std::uint8_t send_character(int serial_port, std::uint8_t byte) = 0;
  // Interrupt 0x14 function 0: initialise serial port 0..2 with the
  // parameter byte (baud and framing bits).
  virtual void initialise_serial(int serial_port, std::uint8_t parameters) = 0;
};

// The byte output to a printer port: port numbers 0..2 are the parallel
// printers, 3..5 the serial ports. A parallel port is asked again while its
// status shows time-out, bit 2 or out of paper (any of 0x25), up to 128
// calls a byte; a serial time-out fails at once.
class PortOutput final : public PrintOutput {
 public:
  static constexpr std::uint8_t kParallelFailBits = 0x25;
  static constexpr int kParallelTries = 128;
  static constexpr std::uint8_t kSerialTimeOut = 0x80;

  // keyboard_check: reads the waiting keys; false when Esc was among them.
  PortOutput(PrinterPorts& ports, int port_number, std::function<bool()> keyboard_check = {},
             std::function<void()> busy_step = {})
      : m_ports(ports), m_port(port_number), m_keyboard(std::move(keyboard_check)),
        m_busy(std::move(busy_step)) {}

  bool put(const std::uint8_t* data, std::size_t n) override;
  bool poll() override { return m_keyboard ? m_keyboard() : true; }
  void step() override {
    if (m_busy) m_busy();
  }

 private:
  bool put_byte(std::uint8_t byte);

  PrinterPorts& m_ports;
  int m_port;
  std::function<bool()> m_keyboard;
  std::function<void()> m_busy;
};

}  // namespace veldra::print
