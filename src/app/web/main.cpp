// VELDRA as a web page: the program of src/app on the web back end.
//
// The page (web/veldra-page.js) passes the options of its address (for
// example ?adapter=ega&tail=QY) as the program's arguments. Drive C: is the
// folder /C, kept in the browser's storage (IDBFS) across reloads; the page
// mounts and loads it before main runs. What the program writes there goes
// back to the storage when a written file is closed, a file is deleted, and
// otherwise every few seconds while the program waits for a key.

#include <emscripten.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "app/application.h"
#include "app/options.h"
#include "app/web/page_bench.h"
#include "core/resume.h"
#include "platform/headless/headless_host.h"
#include "platform/web/web_host.h"

EM_JS(void, veldra_js_sound_logged, (const char* name), {
  if (Module.veldraSoundLogged) Module.veldraSoundLogged(UTF8ToString(name));
});
EM_JS(void, veldra_js_bench_done, (const char* figures), {
  if (Module.veldraBenchDone) Module.veldraBenchDone(UTF8ToString(figures));
});
EM_JS(void, veldra_js_ended, (int status), {
  if (Module.veldraEnded) Module.veldraEnded(status);
});

namespace {

using namespace veldra;

// Drive C:'s folder in the page's file system.
constexpr const char* kDriveC = "/C";

class PageConsole : public platform::Console {
 public:
  void write(const std::string& text) override {
    std::cout << text;
    std::cout.flush();
  }
};

// What the test hooks of the page look at.
app::Machine* g_machine = nullptr;
platform::WebHost* g_host = nullptr;
std::vector<std::uint8_t> g_frame;  // RGBA of the last frame asked for

// Options that need a console, processes or host files the page does not
// have.
bool page_refuses(const app::Options& options, std::string& error) {
  if (options.headless || !options.keys_file.empty() || !options.screenshot.empty() ||
      !options.dump_page.empty() || !options.sound_log.empty()) {
    error = "the page has no --headless, --keys, --screenshot, --dump-page or --sound-log (see veldraTest)";
    return true;
  }
  for (const auto& [port, target] : options.ports) {
    if (platform::HostPorts::parse_target(target).kind == platform::PortTarget::Kind::Command) {
      error = "--printer " + port + "=|command: the page runs no commands; ports write files in C:";
      return true;
    }
  }
  return false;
}

int run(const std::vector<std::string>& args) {
  app::Options options;
  std::string error;
  if (!app::parse_options(args, options, error) || page_refuses(options, error)) {
    std::cerr << "veldra: " << error << "\n";
    return 2;
  }
  // Drive C: is the browser's folder, and the start folder, whatever else
  // the address asks for.
  options.drives['C'] = kDriveC;
  ::chdir(kDriveC);
  if (!app::check_paths(options, error)) {
    std::cerr << "veldra: " << error << "\n";
    return 2;
  }

  app::Machine machine(options);
  platform::WebHost host(machine.video, machine.keyboard, machine.mouse);
  machine.files.on_change([&host] { host.files_changed(); });
  platform::WebSpeaker web_speaker(host);
  platform::SilentSpeaker silent;
  platform::Speaker& speaker = options.mute ? static_cast<platform::Speaker&>(silent) : web_speaker;
  // The sound log is always kept: the page's tests read it.
  platform::LoggingSpeaker logged(speaker, [](const std::string& name) { veldra_js_sound_logged(name.c_str()); });

  g_machine = &machine;
  g_host = &host;
  PageConsole console;
  app::Application application(options, machine, host, logged, console);
  const int status = application.run();
  g_host = nullptr;
  g_machine = nullptr;
  return status;
}

}  // namespace

// The page's test hooks (window.veldraTest in web/veldra-page.js).
extern "C" {

// 1 while the program waits for a key and none is queued.
EMSCRIPTEN_KEEPALIVE int veldra_test_idle() { return g_host && g_host->idle() ? 1 : 0; }

// The screen now, in the mode's own pels before any scaling (what the native
// --screenshot writes): RGBA, width x height. Returns the address of the
// bytes; the size is in dims[0], dims[1].
EMSCRIPTEN_KEEPALIVE const std::uint8_t* veldra_test_frame(int* dims) {
  dims[0] = dims[1] = 0;
  if (!g_machine) return nullptr;
  const platform::ScreenImage image = g_machine->video.render();
  platform::rgba_of(image, g_frame);
  dims[0] = image.width;
  dims[1] = image.height;
  return g_frame.data();
}

// The page's close request: the QUIT question, as the window's close button.
EMSCRIPTEN_KEEPALIVE void veldra_request_close() {
  if (g_host) g_host->request_close();
}

// The page lost the keyboard.
EMSCRIPTEN_KEEPALIVE void veldra_focus_lost() {
  if (g_host) g_host->focus_lost();
}

// A file the page put into C: (dropped or chosen): saved to the storage.
EMSCRIPTEN_KEEPALIVE void veldra_files_changed() {
  if (g_host) g_host->files_changed();
}

}  // extern "C"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // ?bench: the speed figures instead of the program (web/README.md).
  if (args.size() == 1 && args[0] == "--bench") {
    const std::string figures = veldra::web::run_page_bench();
    std::cout << figures;
    veldra_js_bench_done(figures.c_str());
    return 0;
  }
  int status = 1;
  try {
    status = run(args);
  } catch (const std::exception& e) {
    std::cerr << "veldra: " << e.what() << "\n";
  } catch (const veldra::core::ResumePoint&) {
    std::cerr << "veldra: internal error: a jump back to a resume point was not caught\n";
  } catch (const veldra::platform::EndRequested&) {
    status = 0;
  }
  veldra_js_ended(status);
  return status;
}
