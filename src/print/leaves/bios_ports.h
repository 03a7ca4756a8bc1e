#pragma once
// The BIOS printer and serial services over the host's ports: a byte the
// port takes answers with a ready status, a byte it refuses (its command
// has gone away, its file cannot be written) with the time-out a printer
// that does not answer gives.

#include "platform/printer_ports.h"
#include "print/print_output.h"

namespace veldra::print {

class BiosPorts final : public PrinterPorts {
 public:
  static constexpr std::uint8_t kPrinterReady = 0x90;    // not busy, selected
  static constexpr std::uint8_t kPrinterTimeOut = 0x09;  // time-out, I/O error
  static constexpr std::uint8_t kSerialReady = 0x60;     // transmitter empty
  static constexpr std::uint8_t kSerialTimeOut = 0x80;

  explicit BiosPorts(platform::HostPorts& ports) : m_ports(ports) {}

  std::uint8_t print_character(int printer, std::uint8_t byte) override {
    if (printer < 0 || printer > 2) return kPrinterTimeOut;
    return m_ports.put(printer, byte) ? kPrinterReady : kPrinterTimeOut;
  }
  std::uint8_t send_character(int serial_port, std::uint8_t byte) override {
    if (serial_port < 0 || serial_port > 2) return kSerialTimeOut;
    return m_ports.put(3 + serial_port, byte) ? kSerialReady : kSerialTimeOut;
  }
  void initialise_serial(int serial_port, std::uint8_t parameters) override {
    m_ports.initialise_serial(serial_port, parameters);
  }

 private:
  platform::HostPorts& m_ports;
};

}  // namespace veldra::print
