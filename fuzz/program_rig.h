#pragma once
// The program run inside a fuzz target: headless, its drive C: a scratch
// folder made once per process, the key events given, no screenshots. The
// run ends when the program waits for a key after the last event.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/options.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"

namespace veldra::fuzz {

class NullConsole final : public platform::Console {
 public:
  void write(const std::string& text) override { written += text.size(); }
  std::size_t written = 0;
};

// The scratch folder, removed when the process ends.
inline const std::filesystem::path& scratch_drive() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "veldra-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_drive(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return path;
}

// Empties the scratch folder but for the files named.
inline void clear_scratch_drive(const std::vector<std::string>& keep = {}) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_drive(), ignored)) {
    bool kept = false;
    for (const auto& k : keep) kept = kept || entry.path().filename() == k;
    if (!kept) std::filesystem::remove_all(entry.path(), ignored);
  }
}

// Runs the program over the events; the application is handed to `after`
// once the script is used up (not when the program ended by itself).
template <typename After>
void run_program(std::vector<platform::ScriptEvent> events, int ems_kb, After after) {
  app::Options options;
  options.headless = true;
  options.ems_kb = ems_kb;
  options.drives['C'] = scratch_drive().string();
  app::Machine machine(options);
  platform::HeadlessHost host(machine.keyboard, machine.mouse, std::move(events));
  platform::SilentSpeaker speaker;
  NullConsole console;
  auto program = std::make_unique<app::Application>(options, machine, host, speaker, console);
  try {
    program->run();
  } catch (const platform::ScriptEnded&) {
    after(*program);
  }
}

}  // namespace veldra::fuzz
