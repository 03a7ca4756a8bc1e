// Key scripts under libFuzzer: the input is a script as --keys reads it.
// The parser must take it or name the line it stops at; a script it takes is
// then typed into the program (the first kMaxEvents events), which must get
// through them and wait for more.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "program_rig.h"

using namespace veldra;

namespace {

constexpr std::size_t kMaxEvents = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<platform::ScriptEvent> events;
  std::string error;
  if (!platform::parse_key_script(text, events, error)) {
    if (error.rfind("key script line ", 0) != 0) std::abort();  // every refusal names its line
    return 0;
  }
  for (const auto& e : events)
    if (e.kind == platform::ScriptEvent::Kind::Keys && (e.count < 1 || e.count > 15)) std::abort();
  if (events.size() > kMaxEvents) events.resize(kMaxEvents);
  fuzz::clear_scratch_drive();
  fuzz::run_program(std::move(events), 256, [](app::Application&) {});
  return 0;
}
