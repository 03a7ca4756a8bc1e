// VELDRA: a monochrome picture editor, converter and output tool.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/application.h"
#include "app/options.h"
#include "core/resume.h"
#include "platform/headless/headless_host.h"
#include "platform/headless/key_script.h"
#ifdef VELDRA_WITH_SDL
#include "platform/sdl/sdl_host.h"
#endif

namespace {

using namespace veldra;

// Hands the application's console text to standard output.
class StdoutConsole : public platform::Console {
 public:
  // Flushes after every write, so each piece of console text shows at once instead of when the
  // buffer fills or the program ends.
  void write(const std::string& text) override {
    std::cout << text;
    std::cout.flush();
  }
};

// A <Snap FILE> that could not be written ends the run: a script that goes
// on would only check pictures nobody can see.
struct SnapFailed {};

// Reads the whole file as raw bytes. It returns false only when the file cannot be opened, and
// then it leaves out untouched.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return true;
}

// Returns the exit status: 2 for option, path or script errors found before the machine is built,
// 1 when the window cannot open or a snap fails, 3 when a headless script runs out and the dumps
// are written, and otherwise whatever Application::run returns.
int run(const std::vector<std::string>& args) {
  app::Options options;
  std::string error;
  if (!app::parse_options(args, options, error)) {
    std::cerr << "veldra: " << error << "\n" << app::usage_text();
    return 2;
  }
  if (options.help) {
    std::cout << app::usage_text();
    return 0;
  }
  if (!app::check_paths(options, error)) {
    std::cerr << "veldra: " << error << "\n";
    return 2;
  }

  std::vector<platform::ScriptEvent> script;
  if (!options.keys_file.empty()) {
    std::string text;
    if (!read_file(options.keys_file, text)) {
      std::cerr << "veldra: cannot read key script " << options.keys_file << "\n";
      return 2;
    }
    if (!platform::parse_key_script(text, script, error)) {
      std::cerr << "veldra: " << error << "\n";
      return 2;
    }
    // Every Snap file name is checked before anything runs, so a bad name stops the run at once
    // with status 2 instead of part way through the script.
    for (const platform::ScriptEvent& e : script) {
      if (e.kind != platform::ScriptEvent::Kind::Snap) continue;
      if (platform::image_format_of(e.file) == platform::ImageFormat::Unknown) {
        std::cerr << "veldra: key script line " << e.line << ": <Snap " << e.file
                  << ">: the name must end in .png or .pbm\n";
        return 2;
      }
    }
  }
  // This check comes after the script is parsed, so a script with a syntax error reports that
  // error even when --headless is missing.
  if (!options.keys_file.empty() && !options.headless) {
    std::cerr << "veldra: --keys needs --headless\n";
    return 2;
  }

  // The sound log is created before the machine is built, so an unwritable path fails early with
  // status 2.
  std::ofstream sound_log;
  if (!options.sound_log.empty()) {
    sound_log.open(options.sound_log);
    if (!sound_log) {
      std::cerr << "veldra: cannot create " << options.sound_log << "\n";
      return 2;
    }
  }

  app::Machine machine(options);
  std::unique_ptr<platform::Host> host;
  std::unique_ptr<platform::Speaker> speaker;
  if (options.headless) {
    auto headless = std::make_unique<platform::HeadlessHost>(machine.keyboard, machine.mouse, std::move(script));
    // A snap renders the screen as it is at that moment of the script. A failed write throws
    // SnapFailed, which unwinds out of application.run and is caught below.
    headless->on_snap([&machine](const std::string& file) {
      std::string why;
      if (!platform::write_screen_image(machine.video.render(), file, why)) {
        std::cerr << "veldra: " << why << "\n";
        throw SnapFailed{};
      }
    });
    host = std::move(headless);
    speaker = std::make_unique<platform::SilentSpeaker>();
  } else {
#ifdef VELDRA_WITH_SDL
    // The SdlHost constructor reports failure by throwing. Only this exit uses status 1 with a
    // hint about --headless.
    try {
      host = std::make_unique<platform::SdlHost>(machine.video, machine.keyboard, machine.mouse, options.scale);
    } catch (const std::exception& e) {
      std::cerr << "veldra: cannot open the window: " << e.what() << "\n"
                << "(run with --headless to work without one)\n";
      return 1;
    }
    auto sdl_speaker = std::make_unique<platform::SdlSpeaker>(options.mute);
    // A missing sound device is only a warning; the run goes on with this speaker.
    if (!options.mute && !sdl_speaker->has_device()) std::cerr << "veldra: no sound device found; sound is off\n";
    speaker = std::move(sdl_speaker);
#else
    std::cerr << "veldra: built without a window; use --headless\n";
    return 2;
#endif
  }
  // logged holds a reference to *speaker and is declared after it, so it is destroyed first. sound
  // points at whichever of the two the application uses.
  std::unique_ptr<platform::Speaker> logged;
  platform::Speaker* sound = speaker.get();
  if (sound_log.is_open()) {
    logged = std::make_unique<platform::LoggingSpeaker>(*speaker, [&sound_log](const std::string& name) {
      sound_log << name << '\n';
      sound_log.flush();
    });
    sound = logged.get();
  }

  StdoutConsole console;
  app::Application application(options, machine, *host, *sound, console);
  try {
    return application.run();
  } catch (const platform::ScriptEnded&) {
    // The script was used up while the program waited: status 3 if the end-of-run dumps are
    // written, 1 if they are not.
    return application.write_dumps() ? 3 : 1;
  } catch (const SnapFailed&) {
    // The dumps are still attempted after a failed snap, but the status stays 1 whatever they do.
    application.write_dumps();
    return 1;
  }
}

}  // namespace

// The program name is dropped from the arguments. Exceptions and resume-point jumps that escape
// run become status 1.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return run(args);
  } catch (const std::exception& e) {
    std::cerr << "veldra: " << e.what() << "\n";
    return 1;
  } catch (const veldra::core::ResumePoint&) {
    std::cerr << "veldra: internal error: a jump back to a resume point was not caught\n";
    return 1;
  }
}
