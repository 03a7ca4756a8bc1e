#pragma once
// Debug breakpoint points: fixed places in the program that stop in the
// debugger when the configured breakpoint number names them. Without a
// debugger attached nothing happens.

#include "core/config_record.h"

namespace veldra::core {

class Breakpoints {
 public:
  explicit Breakpoints(const core::ConfigRecord& config) : m_config(config) {}
  void point(int n) const;
  static bool debugger_attached();

 private:
  const core::ConfigRecord& m_config;
};

}  // namespace veldra::core
