// The configuration file under libFuzzer: the input is CONFIG.VX on the
// program's drive C:. The program starts over it (the record is loaded and
// put right, the page width, expanded memory, screen mode and fonts are set
// from it), the settings displays are drawn from it, and the record is
// checked to hold only values the program can use.

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "program_rig.h"
#include "ui/settings.h"

using namespace veldra;

namespace {

void expect(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // the program reads the first 1024 bytes; more adds nothing
  fuzz::clear_scratch_drive();
  {
    std::ofstream out(fuzz::scratch_drive() / ui::Settings::kConfigFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  fuzz::run_program({}, 256, [](app::Application& program) {
    const core::ConfigRecord& c = program.config();
    const auto width = c.page_width_bytes();
    expect(width == 128 || width == 256 || width == 512 || width == 1024);
    expect(c.planes() == 1 || c.planes() == 4);
    expect(c.band_height() >= 1 && c.band_height() <= 24);
    expect(static_cast<int>(c.printer_model()) < core::kPrinterModels);
    expect(program.settings().display_text().size() < 4096);
    expect(program.settings().jlaser_text().size() < 4096);
    for (int slot = 1; slot <= 10; ++slot) expect(c.macro(slot).size() < core::ConfigRecord::kSize);
  });
  return 0;
}
