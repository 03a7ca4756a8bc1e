/*
 * Delivers byte sequences to a PrintOutput. Sender cuts each sequence into pieces of at most
 * kPiece bytes and, for an output that polls the keyboard, checks the whole piece with one
 * poll_bytes call before putting it. PortOutput routes each byte by port number to the BIOS
 * printer service (0..2) or serial service (3..5).
 */
#include "print/print_output.h"

#include <algorithm>

namespace veldra::print {

bool Sender::send(const std::uint8_t* data, std::size_t n) {
  while (n > 0) {
    const std::size_t piece = std::min(n, kPiece);
    if (m_polls) {
      if (const std::size_t may = m_out.poll_bytes(piece); may < piece) {
        // Esc before byte `may`: the bytes before it still go out.
        if (may > 0 && m_out.put(data, may)) m_sent += may;
        return false;
      }
    }
    if (!m_out.put(data, piece)) return false;
    m_sent += piece;
    data += piece;
    n -= piece;
  }
  return true;
}

bool PortOutput::put_byte(std::uint8_t byte) {
  if (m_port >= 0 && m_port <= 2) {
    for (int tries = 0; tries < kParallelTries; ++tries) {
      // A status of 0x90 passes at once, since it shares no bit with 0x25; a status of 0x01 is
      // asked again.
      if ((m_ports.print_character(m_port, byte) & kParallelFailBits) == 0) return true;
    }
    return false;
  }
  if (m_port >= 3 && m_port <= 5) {
    return (m_ports.send_character(m_port - 3, byte) & kSerialTimeOut) == 0;
  }
  return false;  // no such port
}

bool PortOutput::put(const std::uint8_t* data, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (!put_byte(data[i])) return false;
  }
  return true;
}

}  // namespace veldra::print
