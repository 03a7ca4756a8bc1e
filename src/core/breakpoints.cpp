/*
 * point stops only for its own nonzero number under an attached tracer, found through the
 * TracerPid line of /proc/self/status.
 */
#include "core/breakpoints.h"

#include <csignal>
#include <fstream>
#include <string>

namespace veldra::core {

bool Breakpoints::debugger_attached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // With no such line or file, the process counts as not traced.
    if (line.rfind("TracerPid:", 0) == 0) return std::stoi(line.substr(10)) != 0;
  }
  return false;
}

void Breakpoints::point(int n) const {
  if (m_config.breakpoint() != n || n == 0) return;
  if (debugger_attached()) std::raise(SIGTRAP);
}

}  // namespace veldra::core
