#pragma once
// Debug breakpoint points: fixed places in the program that stop in the
// debugger when the configured breakpoint number names them. Without a
// debugger attached nothing happens.

#include "ui/config_record.h"

namespace veldra::core {

class Breakpoints {
 public:
  explicit Breakpoints(const ui::ConfigRecord& config) : m_config(config) {}
  void point(int n) const;
  static bool debugger_attached();

 private:
  const ui::ConfigRecord& m_config;
};

}  // namespace veldra::core
